/*
 * Paints the grid's viewport and measures its text. paint fills the background and hands each
 * display row, starting from the vertical scroll position, to paintRow. paintRow adds the group
 * indent, dispatches to paintDataRow or paintGroupRow, and draws the indicator cell. Colors come
 * from the view's style sheet, with palette fallbacks, through dataRowColors and groupRowColors,
 * and paintHighlights lays find matches over the painted text. textWidth serves best fit, and
 * toolTip returns a cell or group caption only when the painted text is cut short.
 */
#include "controls/grid/GridRowPainter.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "controls/grid/GridHeader.h"
#include "controls/grid/GridPaintStyle.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {

// The color of the cell borders and of the group rows' bottom line.
const QColor kGridLine(0xC0, 0xC0, 0xC0);

}  // namespace

void GridRowPainter::paint(QPainter& p) const {
    const QWidget* viewport = view_.viewport();
    const int width = viewport->width(), height = viewport->height();
    const int left = view_.cellsLeft(), rowHeight = view_.rowHeight();
    p.fillRect(QRect(0, 0, width, height),
               backgroundOr(view_.styles().background, view_.palette().base().color()));
    p.setFont(view_.contentFont());
    const int count = view_.rows().displayCount();
    if (count == 0) {
        p.setPen(textColorOr(view_.styles().content, view_.palette().text().color()));
        QRect drawn;
        // Centered in a band two rows high, to the right of the cells' left edge; the rectangle
        // actually covered by the text is returned in drawn.
        p.drawText(QRect(left, 0, std::max(0, width - left), rowHeight * 2), Qt::AlignCenter,
                   QStringLiteral("<No data to display>"), &drawn);
        if (view_
                .hasFocus()) {  // the empty grid shows that it has the focus, as the group box does
            p.setPen(QPen(p.pen().color(), 1, Qt::DotLine));
            // The dotted frame surrounds the placeholder text, with a few pixels of margin.
            p.drawRect(drawn.adjusted(-4, -2, 3, 1));
        }
        return;
    }
    int y = 0;
    // The scroll bar's value is used as a display index, so scrolling moves by whole rows;
    // painting stops at the first row that starts below the viewport.
    for (int i = view_.verticalScrollBar()->value(); i < count && y < height; ++i, y += rowHeight)
        paintRow(p, y, i);
}

void GridRowPainter::paintRow(QPainter& p, int y, int displayIndex) const {
    const GridStyleSheet& styles = view_.styles();
    const QPalette& palette = view_.palette();
    const int rowHeight = view_.rowHeight();
    const GridRows::Item item = view_.rows().displayItem(displayIndex);
    const bool current = displayIndex == view_.currentIndex();
    // Indent of the grouping levels.
    if (item.level > 0)
        p.fillRect(QRect(GridTableView::kIndicatorWidth, y,
                         item.level * GridTableView::kGroupIndent, rowHeight),
                   backgroundOr(styles.group, palette.window().color()));
    // For a group item, index is a group number; for a data item, it is a position among the rows.
    if (item.group)
        paintGroupRow(p, y, item.index, item.level, current);
    else
        paintDataRow(p, y, item.index, current);
    // Indicator cell; the current row is marked with an arrow.
    const QRect ind(0, y, GridTableView::kIndicatorWidth, rowHeight);
    const QColor ic = backgroundOr(styles.indicator, palette.button().color());
    p.fillRect(ind, ic);
    p.setPen(ic.darker(130));
    p.drawLine(ind.topRight(), ind.bottomRight());
    p.drawLine(ind.bottomLeft(), ind.bottomRight());
    if (current) {
        const int cy = y + rowHeight / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // A small right-pointing triangle, 8 pixels tall, centered on the row.
        p.drawPolygon(QPolygon({QPoint(3, cy - 4), QPoint(3, cy + 4), QPoint(7, cy)}));
        p.setBrush(Qt::NoBrush);
    }
}

int GridRowPainter::textWidth(int column) const {
    const GridRows& rows = view_.rows();
    const CellKind kind = view_.column(column).kind;
    const int field = view_.column(column).field;
    const int n = rows.rowCount();
    // With no field or no rows there is nothing to measure, and 0 is returned without the padding.
    if (field < 0 || n == 0) return 0;
    const QFontMetrics fm(view_.contentFont());
    // Widths of ASCII texts are summed from a table of advances; the widest few (and every
    // other text) are measured exactly, kerning and all.
    int advance[128];
    // Filled once per call: 128 advances, indexed by the byte values of ASCII text.
    for (int ch = 0; ch < 128; ++ch) advance[ch] = fm.horizontalAdvance(QChar(ch));
    const pg::Columns& r = rows.columns();
    const RegionalSettings& regional = view_.regionalSettings();
    // Text and plain cells are measured as stored; cells of other kinds are first formatted with
    // the regional settings.
    const bool raw = kind == CellKind::Text || kind == CellKind::Plain;
    // The rows of the widest approximate widths, the narrowest of them on top.
    constexpr std::size_t kCandidates = 64;
    // Summed advances ignore kerning, so the rows with the widest sums are all re-measured below
    // rather than trusting the single widest.
    std::vector<std::pair<int, int>> widest;  // (approximate width, row), a min-heap
    auto narrower = [](const auto& a, const auto& b) { return a.first > b.first; };
    int exact = 0;
    std::string scratch;
    for (int p = 0; p < n; ++p) {
        const int row = rows.rowAt(p);
        // Null cells are not measured.
        if (r.isNull(row, field)) continue;
        std::string_view v = r.value(row, field);
        if (!raw) {
            scratch = formatCell(kind, v, regional);
            v = scratch;
        }
        // Text that is not ASCII cannot use the table, so it is measured exactly at once and never
        // enters the heap.
        if (!isAscii(v)) {
            exact = std::max(exact, fm.horizontalAdvance(QString::fromUtf8(
                                        v.data(), static_cast<qsizetype>(v.size()))));
            continue;
        }
        int w = 0;
        for (char ch : v) w += advance[static_cast<unsigned char>(ch)];
        // Once 64 rows are kept, a row no wider than the narrowest kept one is skipped, ties
        // included.
        if (widest.size() == kCandidates && w <= widest.front().first) continue;
        widest.emplace_back(w, row);
        std::push_heap(widest.begin(), widest.end(), narrower);
        // After the push the heap briefly holds 65 entries; pop_heap moves the narrowest to the
        // back, where it is dropped.
        if (widest.size() > kCandidates) {
            std::pop_heap(widest.begin(), widest.end(), narrower);
            widest.pop_back();
        }
    }
    for (auto [w, row] : widest)
        exact = std::max(exact, fm.horizontalAdvance(view_.cellText(row, column)));
    // 8 pixels of padding, more than the 6 pixels taken by the painter's 3-pixel text insets.
    return exact + 8;
}

QString GridRowPainter::toolTip(QPoint pos) const {
    const int i = view_.displayIndexAt(pos.y());
    // There is no tooltip when no row lies under the point.
    if (i < 0) return {};
    const QFontMetrics fm(view_.contentFont());
    const GridRows::Item it = view_.rows().displayItem(i);
    if (it.group) {
        const QString text = view_.groupRowText(it.index);
        // The caption starts where paintGroupRow puts its text: past the indicator, the level
        // indent and the button's indent, plus 2.
        const int x = GridTableView::kIndicatorWidth + it.level * GridTableView::kGroupIndent +
                      GridTableView::kGroupIndent + 2;
        return fm.horizontalAdvance(text) > view_.viewport()->width() - x - 2 ? text : QString();
    }
    const int column = view_.columnAt(pos.x());
    // Check cells show a box, not text, so they get no tooltip.
    if (column < 0 || view_.column(column).kind == CellKind::Check) return {};
    const QString text = view_.cellText(view_.rows().rowAt(it.index), column);
    // The 6 pixels are the insets paintDataRow leaves, so the tooltip appears exactly when the
    // painted text was elided.
    return fm.horizontalAdvance(text) > view_.header()->sectionSize(column) - 6 ? text : QString();
}

GridRowPainter::Colors GridRowPainter::dataRowColors(int position, bool selected,
                                                     bool focused) const {
    const GridStyleSheet& styles = view_.styles();
    const QPalette& palette = view_.palette();
    // Even and odd positions alternate styles, with position 0 using contentEven; each falls back
    // to the general content style and then to the palette.
    const GridStyle& rowStyle = position % 2 == 0 ? styles.contentEven : styles.contentOdd;
    QColor bg = backgroundOr(rowStyle, backgroundOr(styles.content, palette.base().color()));
    QColor fg = textColorOr(rowStyle, textColorOr(styles.content, palette.text().color()));
    if (selected) {
        const GridStyle& s = focused ? styles.selection : styles.inactive;
        // A focused view uses the selection style or the highlight color. Without focus, it uses
        // the inactive style or the row's own background made darker by a factor of 115, and keeps
        // the row's text color.
        bg = backgroundOr(s, focused ? palette.highlight().color() : bg.darker(115));
        fg = textColorOr(s, focused ? palette.highlightedText().color() : fg);
    }
    return {bg, fg};
}

GridRowPainter::Colors GridRowPainter::groupRowColors(bool current, bool focused) const {
    const GridStyleSheet& styles = view_.styles();
    const QPalette& palette = view_.palette();
    QColor bg = backgroundOr(styles.group, palette.window().color());
    QColor fg = textColorOr(styles.group, palette.text().color());
    // Only the current group row is highlighted; unlike a data row, it falls back to the highlight
    // color even without focus.
    if (current) {
        const GridStyle& s = focused ? styles.selection : styles.inactive;
        bg = backgroundOr(s, palette.highlight().color());
        fg = textColorOr(s, fg);
    }
    return {bg, fg};
}

void GridRowPainter::paintDataRow(QPainter& p, int y, int position, bool current) const {
    const GridRows& rows = view_.rows();
    const GridSearch& search = view_.search();
    const GridHeader* header = view_.header();
    const int row = rows.rowAt(position);
    // The current row is always drawn as selected, whether or not the selection contains it.
    const bool selected = current || view_.selection().isSelected(row);
    const bool focused = view_.hasFocus();
    const Colors colors = dataRowColors(position, selected, focused);
    const QColor& bg = colors.background;
    const QColor& fg = colors.text;
    const int focusColumn = view_.focusedColumn(), rowHeight = view_.rowHeight();
    const int left = view_.cellsLeft(), right = view_.viewport()->width();
    for (int logical : view_.visibleColumns()) {
        int x = left + header->sectionViewportPosition(logical);
        int w = header->sectionSize(logical);
        // A cell is skipped when x + w < left (scrolled fully under the indicator area) or when x
        // > right (beyond the viewport).
        if (x + w < left || x > right) continue;
        QRect cell(x, y, w, rowHeight);
        p.save();
        // The clip is the intersection of the cell and the cell area, so a partly scrolled cell
        // cannot paint over the indicator.
        p.setClipRect(QRect(left, y, right - left, rowHeight).intersected(cell));
        p.fillRect(cell, bg);
        p.setPen(kGridLine);
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        const GridColumn& col = view_.column(logical);
        // A null cell keeps only its background and lines.
        if (!rows.isNull(row, logical)) {
            QRect textRect = cell.adjusted(3, 0, -3, 0);
            if (col.kind == CellKind::Check) {
                QRect box(cell.center().x() - 6, cell.center().y() - 6, 12, 12);
                p.fillRect(box, Qt::white);
                p.setPen(QColor(0x1C, 0x51, 0x80));
                p.drawRect(box.adjusted(0, 0, -1, -1));
                // The stored value "t" shows the tick; any other value leaves the box empty.
                if (rows.value(row, logical) == "t") {
                    QPen pen(Qt::black, 2);
                    p.setPen(pen);
                    p.drawPolyline(QPolygon({QPoint(box.left() + 2, box.top() + 6),
                                             QPoint(box.left() + 5, box.top() + 9),
                                             QPoint(box.left() + 10, box.top() + 3)}));
                }
            } else {
                p.setPen(fg);
                // Number and currency columns are right-aligned; all other kinds are left-aligned.
                const int align = (col.kind == CellKind::Number || col.kind == CellKind::Currency)
                                      ? Qt::AlignRight | Qt::AlignVCenter
                                      : Qt::AlignLeft | Qt::AlignVCenter;
                // The text is elided to the inset width first, so the highlights are placed on the
                // text actually shown.
                const QString shown = p.fontMetrics().elidedText(view_.cellText(row, logical),
                                                                 Qt::ElideRight, textRect.width());
                p.drawText(textRect, align | Qt::TextSingleLine, shown);
                // Matches of the find panel, and the text typed for incremental search.
                const GridFinder& finder = search.finder();
                if (!finder.empty() && finder.cellMatches(row, logical))
                    paintHighlights(p, textRect, shown, align, finder.text(), false);
                const GridFinder& typed = search.incrementalFinder();
                // Incremental-search text is highlighted only in the focused cell of the current
                // row, and only as a prefix.
                if (current && logical == focusColumn && !typed.empty())
                    paintHighlights(p, textRect, shown, align, typed.text(), true);
            }
        }
        // The focused cell of the current row.
        if (current && logical == focusColumn && focused) {
            QPen pen(fg, 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The dotted frame is inset so that it stays inside the cell's grid lines.
            p.drawRect(cell.adjusted(2, 2, -4, -4));
        }
        // Undoes this cell's clip, pen and brush before the next cell is painted.
        p.restore();
    }
}

std::vector<std::pair<qsizetype, qsizetype>> GridRowPainter::highlights(const QString& shown,
                                                                        const FoldedText& text,
                                                                        bool prefixOnly) {
    std::vector<std::pair<qsizetype, qsizetype>> out;
    // from is where the next search starts; start and length receive each match.
    qsizetype from = 0, start = 0, length = 0;
    while (text.find(shown, from, start, length)) {
        // Prefix mode accepts only a match at 0 and stops after it.
        if (prefixOnly && start != 0) break;
        out.emplace_back(start, length);
        if (prefixOnly) break;
        // Advancing by at least one keeps a zero-length match from repeating forever: matches at 0
        // and at 3, each of length 2, move from to 2 and then to 5.
        from = start + std::max<qsizetype>(length, 1);
    }
    return out;
}

void GridRowPainter::paintHighlights(QPainter& p, const QRect& textRect, const QString& shown,
                                     int align, const FoldedText& text, bool prefixOnly) const {
    const QFontMetrics fm = p.fontMetrics();
    int x0 = textRect.left();
    // Right-aligned text starts where its full advance ends at the rectangle's right edge, which
    // is where drawText placed it.
    if (align & Qt::AlignRight) x0 = textRect.right() + 1 - fm.horizontalAdvance(shown);
    const GridStyle& st = view_.styles().incSearch;
    const QColor bg = backgroundOr(st, QColor(0xFE, 0xD5, 0x47));
    const QColor fg = textColorOr(st, Qt::black);
    for (auto [start, length] : highlights(shown, text, prefixOnly)) {
        // A match's x is the advance of the text before it, so a match at 3 starts after the first
        // three characters.
        const int x = x0 + fm.horizontalAdvance(shown.left(start));
        const QString part = shown.mid(start, length);
        const QRect r(x, textRect.top() + 1, fm.horizontalAdvance(part), textRect.height() - 2);
        // The fill is kept within the text rectangle, so a match near an edge does not spill past
        // the insets.
        p.fillRect(r.intersected(textRect), bg);
        p.setPen(fg);
        p.drawText(QRect(x, textRect.top(), r.width() + 1, textRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
    }
}

void GridRowPainter::paintGroupRow(QPainter& p, int y, int group, int level, bool current) const {
    const int rowHeight = view_.rowHeight();
    const int x = GridTableView::kIndicatorWidth + level * GridTableView::kGroupIndent;
    // right is never left of x, so the row rectangle cannot get a negative width in a narrow
    // viewport.
    const int right = std::max(view_.viewport()->width(), x);
    const Colors colors = groupRowColors(current, view_.hasFocus());
    QRect rowRect(x, y, right - x, rowHeight);
    p.fillRect(rowRect, colors.background);
    p.setPen(kGridLine);
    p.drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    QRect b = view_.expandButtonRect(y, level);
    p.fillRect(b, Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(b.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    int cy = b.center().y();
    // The horizontal stroke is always drawn, and a vertical one is added for a collapsed group,
    // which makes a plus.
    p.drawLine(b.left() + 2, cy, b.right() - 2, cy);
    if (!view_.rows().group(group).expanded)
        p.drawLine(b.center().x(), b.top() + 2, b.center().x(), b.bottom() - 2);
    p.setPen(colors.text);
    // The text starts one group indent past the row's start, beyond the button, with a margin of 2
    // pixels on each side.
    QRect textRect(x + GridTableView::kGroupIndent + 2, y,
                   right - x - GridTableView::kGroupIndent - 4, rowHeight);
    p.drawText(
        textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(view_.groupRowText(group), Qt::ElideRight, textRect.width()));
}

}  // namespace vantrel::grid
