/*
 * Draws rows of a terminal model with QPainter through QRawFont glyph runs. Loading a text style
 * builds four faces (regular, bold, italic, both) and derives the cell size, baseline and line
 * offsets from the regular face. Fallback faces load only when a character is first missing.
 * glyph() resolves each character to a face, a glyph index and a centring offset and caches the
 * result. paintRows then paints backgrounds, glyphs batched by face and colour, the selection and
 * the cursor, in that order. Each glyph pass ends with flushGlyphs, so no batch is left pending in
 * m_run.
 */
#include "terminal_painter.h"

#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/emulator/terminal_selection.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace tessivar::terminal {

namespace {

// Marks an ASCII cache slot not yet looked up; loadFonts resets every slot to it.
constexpr std::int16_t kUnresolved = -2;

QColor color(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

// Which of the four faces draws a cell: regular, bold, italic or both.
int variantOf(const TerminalCell &cell) {
    // Bold sets bit 0 and italic bit 1, so bold italic gives 3. The number picks the face in
    // m_fonts and the row of m_ascii.
    return ((cell.attrs & AttrBold) ? 1 : 0) | ((cell.attrs & AttrItalic) ? 2 : 0);
}

} // namespace

TerminalPainter::TerminalPainter(const TerminalTheme &theme, const TerminalTextStyle &style)
    : m_palette(theme), m_style(style) {
    loadFonts();
}

void TerminalPainter::setTheme(const TerminalTheme &theme) {
    // Only colours change, so fonts and glyph caches stay.
    m_palette = TerminalPalette(theme);
}

void TerminalPainter::setStyle(const TerminalTextStyle &style) {
    // Equal styles return early, because loadFonts throws away every cached glyph.
    if (style == m_style)
        return;
    m_style = style;
    loadFonts();
}

void TerminalPainter::loadFonts() {
    // Cached glyphs hold face indexes into m_fonts, so every cache is reset with it, and fallback
    // faces are dropped until a missing glyph asks for them again.
    m_fonts.clear();
    m_glyphs.clear();
    m_fallbacksLoaded = false;
    for (auto &variant : m_ascii)
        for (Glyph &g : variant)
            g.font = kUnresolved;

    // Sizes under one pixel are raised to one. The QFont gets a rounded pixel size for matching,
    // then the raw font takes the exact fractional size.
    const qreal size = std::max(1.0, m_style.fontSize);
    for (int v = 0; v < VariantCount; ++v) {
        QFont font(m_style.fontFamily);
        font.setPixelSize(std::max(1, qRound(size)));
        font.setBold(v == Bold || v == BoldItalic);
        font.setItalic(v == Italic || v == BoldItalic);
        font.setKerning(false);
        QRawFont raw = QRawFont::fromFont(font);
        raw.setPixelSize(size);
        m_fonts.push_back(raw);
    }

    const QRawFont &regular = m_fonts[Regular];
    // Cell width is the advance of M in the regular face. If the face lacks M (glyph 0), it is 0.6
    // of the size instead: 14 px gives 8.4, rounded to 8.
    const QList<quint32> m = regular.glyphIndexesForString(QStringLiteral("M"));
    qreal advance = size * 0.6;
    if (!m.isEmpty() && m.first() != 0)
        advance = regular.advancesForGlyphIndexes(m).value(0).x();
    // Height is size times line height, rounded up, with line height at least 0.1. The tiny
    // subtraction keeps a product that float error puts a hair above a whole number from rising to
    // the next pixel.
    m_cell = QSize(std::max(1, qRound(advance)),
                   std::max(1, qCeil(size * std::max(0.1, m_style.lineHeight) - 1e-6)));

    // Centre the ink of tall and deep letters in the cell, so a tight line height clips
    // neither accents nor descenders more than the other.
    qreal top = -regular.ascent(), bottom = regular.descent();
    // Letters with high and low ink give, from their bounding boxes, the ink's top (negative,
    // above the baseline) and bottom. The face's ascent and descent are used only if the probe
    // yields no indexes.
    const QList<quint32> probe = regular.glyphIndexesForString(QStringLiteral("dg|[]"));
    if (!probe.isEmpty()) {
        top = 0;
        bottom = 0;
        for (quint32 index : probe) {
            const QRectF r = regular.boundingRect(index);
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
    }
    // Places the ink band in the middle of the cell. Example: cell 20 with ink from -15 to 4 (19
    // high) gives (20 - 19) / 2 + 15 = 15.5, rounded to 16.
    m_baseline = qRound((m_cell.height() - (bottom - top)) / 2 - top);
    // With a tight line height, ink reaches into the rows above and below; accents on
    // capitals reach as high as the face's ascent.
    const qreal above = std::max(-top, regular.ascent()) - m_baseline;
    const qreal below = m_baseline + std::max(bottom, regular.descent()) - m_cell.height();
    m_inkOverflow = std::max(0, qCeil(std::max(above, below)));
    // The underline sits at least one pixel under the baseline and no lower than the cell's last
    // pixel row. The strike-through sits half an x-height above the baseline, and at least one
    // pixel above it.
    m_underline = std::min<qreal>(m_baseline + std::max<qreal>(1, regular.underlinePosition()),
                                  m_cell.height() - 1);
    m_strike = m_baseline - std::max<qreal>(1, regular.xHeight() / 2);
}

// Runs once per loaded style. Fallback faces go after the four variants; invalid ones are skipped,
// as is any family already present, the main face included, so each family is added once.
void TerminalPainter::loadFallbacks() {
    m_fallbacksLoaded = true;
    QStringList seen{m_fonts[Regular].familyName()};
    for (const QString &family : m_style.fallbackFamilies) {
        QFont font(family);
        font.setPixelSize(std::max(1, qRound(m_style.fontSize)));
        QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid() || seen.contains(raw.familyName()))
            continue;
        seen << raw.familyName();
        raw.setPixelSize(std::max(1.0, m_style.fontSize));
        m_fonts.push_back(raw);
    }
}

// Single-cell ASCII uses a flat table per face; every other glyph uses a hash keyed by variant
// from bit 40, cell count from bit 32 and the code point below. A double-width U+4E2D in bold is
// (1 << 40) | (2 << 32) | 0x4E2D. The hash keeps misses too, so each key is looked up once.
TerminalPainter::Glyph TerminalPainter::glyph(char32_t ch, int variant, int cells) {
    if (ch < 128 && cells == 1) {
        Glyph &g = m_ascii[static_cast<std::size_t>(variant)][ch];
        if (g.font == kUnresolved)
            g = findGlyph(ch, variant, cells);
        return g;
    }
    const quint64 key = (quint64(variant) << 40) | (quint64(cells) << 32) | ch;
    auto it = m_glyphs.constFind(key);
    if (it != m_glyphs.constEnd())
        return *it;
    const Glyph g = findGlyph(ch, variant, cells);
    m_glyphs.insert(key, g);
    return g;
}

// Tries the cell's own face, then regular, then each fallback in order, loading fallbacks on the
// first miss. A face counts only when it maps the character to exactly one non-zero glyph.
// Combining marks come with cells 0, so they get no centring and no missing-glyph box.
TerminalPainter::Glyph TerminalPainter::findGlyph(char32_t ch, int variant, int cells) {
    const QString text = QString::fromUcs4(&ch, 1);
    const auto tryFont = [&](int font) -> Glyph {
        const QRawFont &raw = m_fonts[static_cast<std::size_t>(font)];
        if (!raw.supportsCharacter(static_cast<uint>(ch)))
            return {};
        const QList<quint32> indexes = raw.glyphIndexesForString(text);
        if (indexes.size() != 1 || indexes.first() == 0)
            return {};
        const qreal advance = raw.advancesForGlyphIndexes(indexes).value(0).x();
        const qreal slot = qreal(m_cell.width()) * cells;
        // Glyphs of another width (fallback faces, wide characters) sit in the middle.
        const qreal offset = cells > 0 && advance > 0 && std::abs(advance - slot) > 0.5
                                 ? std::max<qreal>(0, (slot - advance) / 2)
                                 : 0;
        return {static_cast<std::int16_t>(font), indexes.first(), static_cast<float>(offset)};
    };
    Glyph g = tryFont(variant);
    if (g.font < 0 && variant != Regular)
        g = tryFont(Regular);
    if (g.font < 0) {
        if (!m_fallbacksLoaded)
            loadFallbacks();
        for (int f = VariantCount; f < static_cast<int>(m_fonts.size()) && g.font < 0; ++f)
            g = tryFont(f);
    }
    if (g.font < 0 && cells > 0) {
        // No face has it: the main face's missing-glyph box says so rather than a blank.
        const qreal advance =
            m_fonts[Regular].advancesForGlyphIndexes(QList<quint32>{0}).value(0).x();
        const qreal slot = qreal(m_cell.width()) * cells;
        g = {Regular, 0, static_cast<float>(std::max<qreal>(0, (slot - advance) / 2))};
    }
    return g;
}

// Rows count from the top of the view, and topLine is the model line shown in row 0. The cursor
// shows only when topLine equals the scroll-back count, that is, when the view is at the bottom.
void TerminalPainter::paintRows(QPainter &painter, const TerminalModel &model, int firstRow,
                                int lastRow, int topLine, const TerminalSelection *selection,
                                bool focused) {
    firstRow = std::max(firstRow, 0);
    const bool atBottom = topLine == model.scrollbackCount();
    const int cursorRow = atBottom && model.cursorVisible() ? model.cursorRow() : -1;
    const auto lineAt = [&](int row) -> const TerminalLine * {
        const int index = topLine + row;
        return index >= 0 && index < model.lineCount() ? &model.line(index) : nullptr;
    };
    // Backgrounds of every row first, then the glyphs: glyphs are not clipped to their row,
    // so descenders and accents that reach into a neighbour stay whole. The rows just
    // outside the range are drawn too, for their ink that reaches into it.
    for (int row = firstRow; row < lastRow; ++row)
        paintBackground(painter, model, row, lineAt(row));
    for (int row = std::max(firstRow - 1, 0); row < std::min(lastRow + 1, model.rows()); ++row)
        if (const TerminalLine *line = lineAt(row))
            paintText(painter, model, row, *line, row == cursorRow ? model.cursorColumn() : -1);
    if (selection) {
        const int columns = model.columns();
        const int cw = m_cell.width(), ch = m_cell.height();
        for (int row = firstRow; row < lastRow; ++row) {
            const auto [from, to] =
                selection->columnsOn(model.buffer().dropped() + topLine + row, columns);
            if (to > from)
                painter.fillRect(
                    QRectF(qreal(from) * cw, qreal(row) * ch, qreal(to - from) * cw, ch),
                    color(m_palette.theme().selection));
        }
    }
    // The cursor comes last, so its block covers the selection and the cell paintText skipped for
    // it.
    if (cursorRow >= firstRow && cursorRow < lastRow)
        if (const TerminalLine *line = lineAt(cursorRow))
            paintCursor(painter, model, cursorRow, *line, focused);
}

// The reverse attribute and screen-wide reverse video cancel out: the colours swap only when
// exactly one of them is on.
std::pair<std::uint32_t, std::uint32_t> TerminalPainter::colours(const TerminalModel &model,
                                                                 const TerminalCell &cell) const {
    const TerminalColorPairs &pairs = model.colorPairs();
    std::uint32_t fg = m_palette.foreground(pairs.foreground(cell.colors));
    std::uint32_t bg = m_palette.background(pairs.background(cell.colors));
    if (((cell.attrs & AttrReverse) != 0) != model.reverseVideo())
        std::swap(fg, bg);
    return {fg, bg};
}

// The row is first filled with the theme background. Adjacent cells of equal background merge into
// one rect, and runs of the theme colour are not drawn again. Past the line's cells, the line's
// fill colour covers the rest of the row.
void TerminalPainter::paintBackground(QPainter &painter, const TerminalModel &model, int row,
                                      const TerminalLine *line) {
    const int cw = m_cell.width(), ch = m_cell.height();
    const int columns = model.columns();
    const qreal y = qreal(row) * ch;
    painter.fillRect(QRectF(0, y, qreal(columns) * cw, ch), color(m_palette.theme().background));
    if (!line)
        return;
    // Merged into runs.
    const int n = std::min(line->length(), columns);
    for (int c = 0; c < n;) {
        const std::uint32_t bg = colours(model, line->cells[static_cast<std::size_t>(c)]).second;
        int end = c + 1;
        while (end < n && colours(model, line->cells[static_cast<std::size_t>(end)]).second == bg)
            ++end;
        if (bg != m_palette.theme().background)
            painter.fillRect(QRectF(qreal(c) * cw, y, qreal(end - c) * cw, ch), color(bg));
        c = end;
    }
    if (const std::uint32_t bg = colours(model, line->fill).second;
        bg != m_palette.theme().background && n < columns)
        painter.fillRect(QRectF(qreal(n) * cw, y, qreal(columns - n) * cw, ch), color(bg));
}

// Consecutive glyphs of the same face and colour share one batch, and a change of either flushes
// the pending batch first. The glyph's centring offset is added here.
void TerminalPainter::addGlyph(QPainter &painter, Glyph g, std::uint32_t colour, QPointF position) {
    if (g.font != m_run.font || colour != m_run.color) {
        flushGlyphs(painter);
        m_run.font = g.font;
        m_run.color = colour;
    }
    m_run.indexes.append(g.index);
    m_run.positions.append(QPointF(position.x() + g.offset, position.y()));
}

// Positions are absolute, so the run is drawn at the origin. Only the buffers are cleared; the
// face and colour stay for the next addGlyph to compare.
void TerminalPainter::flushGlyphs(QPainter &painter) {
    if (m_run.indexes.isEmpty())
        return;
    QGlyphRun glyphs;
    glyphs.setRawFont(m_fonts[static_cast<std::size_t>(m_run.font)]);
    glyphs.setGlyphIndexes(m_run.indexes);
    glyphs.setPositions(m_run.positions);
    painter.setPen(color(m_run.color));
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
    m_run.indexes.clear();
    m_run.positions.clear();
}

void TerminalPainter::paintText(QPainter &painter, const TerminalModel &model, int row,
                                const TerminalLine &line, int cursorColumn) {
    const int cw = m_cell.width(), ch = m_cell.height();
    const int n = std::min(line.length(), model.columns());
    const qreal y = qreal(row) * ch;
    const qreal baseline = y + m_baseline;

    // Glyphs, one run per face and colour.
    for (int c = 0; c < n; ++c) {
        const TerminalCell &cell = line.cells[static_cast<std::size_t>(c)];
        // Skips continuation cells of wide characters (width 0), empty and blank cells, and the
        // cursor's cell, which paintCursor draws in its own colours; cursorColumn is -1 on every
        // other row.
        if (cell.width == 0 || cell.ch == 0 || cell.ch == U' ' || c == cursorColumn)
            continue;
        const int variant = variantOf(cell);
        const Glyph g = glyph(cell.ch, variant, cell.width);
        const std::uint32_t fg = colours(model, cell).first;
        if (g.font >= 0)
            addGlyph(painter, g, fg, QPointF(qreal(c) * cw, baseline));
        if (cell.attrs & AttrCombining) {
            if (const std::u32string *marks = line.marksAt(c)) {
                // Combining marks have no advance and draw back over the glyph before them.
                for (char32_t mark : *marks) {
                    const Glyph m = glyph(mark, variant, 0);
                    if (m.font >= 0)
                        addGlyph(painter, m, fg, QPointF(qreal(c + cell.width) * cw, baseline));
                }
            }
        }
    }
    flushGlyphs(painter);

    // Underline and strike-through.
    for (int c = 0; c < n; ++c) {
        const TerminalCell &cell = line.cells[static_cast<std::size_t>(c)];
        if (!(cell.attrs & (AttrUnderline | AttrStrike)) || cell.width == 0)
            continue;
        const QColor fg = color(colours(model, cell).first);
        // Spans both columns of a wide cell.
        const qreal x0 = qreal(c) * cw, x1 = qreal(c + std::max<int>(cell.width, 1)) * cw;
        if (cell.attrs & AttrUnderline)
            painter.fillRect(QRectF(x0, y + m_underline, x1 - x0, 1), fg);
        if (cell.attrs & AttrStrike)
            painter.fillRect(QRectF(x0, y + m_strike, x1 - x0, 1), fg);
    }
}

// The column is clamped into the screen, so a cursor one past the last column is drawn on the last
// column. Focused, it is a filled block with the glyph in the background colour. Unfocused, it is
// a one-pixel outline inset by half a pixel to stay inside the cell, with the glyph in its own
// colour.
void TerminalPainter::paintCursor(QPainter &painter, const TerminalModel &model, int row,
                                  const TerminalLine &line, bool focused) {
    const int cw = m_cell.width(), ch = m_cell.height();
    const int c = std::clamp(model.cursorColumn(), 0, model.columns() - 1);
    const TerminalCell &cell = line.cellAt(c);
    // A wide character's lead cell widens the block to two columns.
    const int width = cell.width == 2 ? 2 : 1;
    const QRectF box(qreal(c) * cw, qreal(row) * ch, qreal(width) * cw, ch);
    if (focused) {
        painter.fillRect(box, color(m_palette.theme().cursor));
    } else {
        painter.setPen(color(m_palette.theme().cursor));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (cell.width != 0 && cell.ch != 0 && cell.ch != U' ') {
        const int variant = variantOf(cell);
        const Glyph g = glyph(cell.ch, variant, cell.width);
        if (g.font >= 0) {
            // The glyph is drawn in the background colour over the block: kept inside it, so
            // its descender does not cut into the row below.
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            addGlyph(painter, g,
                     focused ? m_palette.theme().background : colours(model, cell).first,
                     QPointF(qreal(c) * cw, qreal(row) * ch + m_baseline));
            flushGlyphs(painter);
            painter.restore();
        }
    }
}

} // namespace tessivar::terminal
