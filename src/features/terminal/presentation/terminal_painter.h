#pragma once

#include "features/terminal/emulator/terminal_cell.h"
#include "features/terminal/emulator/terminal_palette.h"
#include "terminal_theme.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSize>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class QPainter;

namespace tessivar::terminal {

class TerminalModel;
class TerminalSelection;

// Paints rows of a terminal model with glyph runs at fixed cell positions: no shaping, so
// no ligatures, and glyphs the face lacks come from the fallback families.
class TerminalPainter {
public:
    TerminalPainter(const TerminalTheme &theme, const TerminalTextStyle &style);

    void setTheme(const TerminalTheme &theme);
    void setStyle(const TerminalTextStyle &style);
    const TerminalPalette &palette() const { return m_palette; }
    // Whole pixels, so cells tile without seams.
    QSize cellSize() const { return m_cell; }
    // Pixels by which glyph ink may reach past its row, above or below.
    int inkOverflow() const { return m_inkOverflow; }

    // Paints view rows [firstRow, lastRow); view row 0 shows model line topLine. The painter's
    // origin is the top left of the cell grid. The cursor is a filled block with focus, an
    // outline without.
    void paintRows(QPainter &painter, const TerminalModel &model, int firstRow, int lastRow,
                   int topLine, const TerminalSelection *selection, bool focused);

private:
    struct Glyph {
        std::int16_t font = -1; // index into m_fonts; -1 when no face has it
        quint32 index = 0;
        float offset = 0; // centring inside the cell(s)
    };
    enum Variant { Regular, Bold, Italic, BoldItalic, VariantCount };

    void loadFonts();
    Glyph glyph(char32_t ch, int variant, int cells);
    Glyph findGlyph(char32_t ch, int variant, int cells);
    void loadFallbacks();
    std::pair<std::uint32_t, std::uint32_t> colours(const TerminalModel &model,
                                                    const TerminalCell &cell) const;
    void paintBackground(QPainter &painter, const TerminalModel &model, int row,
                         const TerminalLine *line);
    void paintText(QPainter &painter, const TerminalModel &model, int row, const TerminalLine &line,
                   int cursorColumn);
    void paintCursor(QPainter &painter, const TerminalModel &model, int row,
                     const TerminalLine &line, bool focused);
    void addGlyph(QPainter &painter, Glyph g, std::uint32_t colour, QPointF position);
    void flushGlyphs(QPainter &painter);

    TerminalPalette m_palette;
    TerminalTextStyle m_style;
    QSize m_cell;
    qreal m_baseline = 0;
    qreal m_underline = 0;
    qreal m_strike = 0;
    int m_inkOverflow = 0;
    std::vector<QRawFont> m_fonts; // the four variants, then fallbacks once needed
    bool m_fallbacksLoaded = false;
    std::array<std::array<Glyph, 128>, VariantCount> m_ascii{};
    QHash<quint64, Glyph> m_glyphs;

    // The run of glyphs sharing a face and a colour being gathered.
    struct Run {
        int font = -1;
        std::uint32_t color = 0;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    Run m_run;
};

} // namespace tessivar::terminal
