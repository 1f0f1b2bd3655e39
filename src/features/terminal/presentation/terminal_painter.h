#pragma once

#include "features/terminal/emulator/terminal_palette.h"
#include "terminal_theme.h"

#include <QHash>
#include <QRawFont>
#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace tessivar::terminal {

class TerminalModel;
class TerminalSelection;

// How the cursor shows: a filled block with focus, an outline without.
struct TerminalCursorStyle {
    bool show = false;
    bool focused = true;
};

// Paints rows of a terminal model with glyph runs at fixed cell positions: no shaping, so
// no ligatures, and glyphs the face lacks come from the fallback families.
class TerminalPainter {
public:
    TerminalPainter(const TerminalTheme &theme, const TerminalTextStyle &style);

    void setTheme(const TerminalTheme &theme);
    void setStyle(const TerminalTextStyle &style);
    const TerminalPalette &palette() const { return m_palette; }
    const TerminalTextStyle &style() const { return m_style; }
    // Whole pixels, so cells tile without seams.
    QSize cellSize() const { return m_cell; }

    // Paints view rows [firstRow, lastRow); view row 0 shows model line topLine. The painter's
    // origin is the top left of the cell grid.
    void paintRows(QPainter &painter, const TerminalModel &model, int firstRow, int lastRow,
                   int topLine, const TerminalSelection *selection,
                   TerminalCursorStyle cursor = {});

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
    void paintRow(QPainter &painter, const TerminalModel &model, int row, int lineIndex,
                  std::int64_t absoluteLine, const TerminalSelection *selection, int cursorColumn,
                  bool focused);

    TerminalTheme m_theme;
    TerminalPalette m_palette;
    TerminalTextStyle m_style;
    QSize m_cell;
    qreal m_baseline = 0;
    qreal m_underline = 0;
    qreal m_strike = 0;
    std::vector<QRawFont> m_fonts; // the four variants, then fallbacks once needed
    bool m_fallbacksLoaded = false;
    std::array<std::array<Glyph, 128>, VariantCount> m_ascii{};
    QHash<quint64, Glyph> m_glyphs;
};

} // namespace tessivar::terminal
