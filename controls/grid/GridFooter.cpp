/*
 * Paints the footer under the rows and announces its text as an accessible name change. cellText
 * puts the row count under the first visible column and the selected count under the second.
 * shownTexts joins the non-empty cells, and that joined text is both what is painted and what
 * announce compares with announced_. The footer listens to the view's row, selection and column
 * changes, and it announces only when the joined text differs; while rows load, it announces only
 * once. A tooltip shows the whole text of the cell under the mouse, which may be elided when
 * painted.
 */
#include "controls/grid/GridFooter.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "controls/grid/GridHeader.h"
#include "controls/grid/GridPaintStyle.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridFooter::GridFooter(GridTableView* view) : QWidget(view), view_(view) {
    setObjectName("footer");
    // No fixed accessible name: the counts are the name (see GridFooterAccessible).
    setAccessibleDescription("Footer");
    for (auto signal : {&GridTableView::rowsChanged, &GridTableView::selectionChanged,
                        &GridTableView::columnsChanged})
        connect(view, signal, this, &GridFooter::announce);
    // Seeded with the current text, so the first signal announces only a real change.
    announced_ = shownTexts().join(", ");
}

void GridFooter::announce() {
    const QString text = shownTexts().join(", ");
    if (text == announced_) return;
    // While rows load the count changes many times a second: a screen reader hears that they
    // load, then how many there are once they are in.
    const bool loading = view_->loadState() == LoadState::Loading;
    // Example: "10 rows loading" is announced and the flag is set; "500 rows loading" is skipped;
    // "1.234 rows" arrives once loading ends and is announced, and the flag is cleared, so the
    // next load is announced again. Skipped texts do not update announced_.
    if (loading && announcedLoading_) return;
    announcedLoading_ = loading;
    announced_ = text;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString GridFooter::rowCountText() const {
    const GridRows& rows = view_->rows();
    if (view_->loadState() == LoadState::Loading) {
        // While loading, the count is the rows that have arrived so far, taken from the column
        // store rather than rowCount().
        const int arrived = rows.columns().rowCount();
        return QString::fromStdString(groupDigits(arrived, rows.regionalSettings())) +
               (arrived == 1 ? " row loading" : " rows loading");
    }
    const int n = rows.rowCount();
    return QString::fromStdString(groupDigits(n, rows.regionalSettings())) +
           (n == 1 ? " row" : " rows") +
           (view_->loadState() == LoadState::Stopped ? " (incomplete)" : "");
}

QString GridFooter::selectedText() const {
    const int n = view_->selectedCount();
    // Zero or one selected row gives an empty text, so the second cell stays blank.
    if (n < 2) return {};
    return QString::fromStdString(groupDigits(n, view_->rows().regionalSettings())) + " selected";
}

QString GridFooter::cellText(int logical) const {
    const std::vector<int> columns = view_->visibleColumns();
    // Position in the visible list decides: the first visible column gets the count and the second
    // the selection, whatever columns those are; with one visible column there is no selection
    // cell.
    if (!columns.empty() && logical == columns[0]) return rowCountText();
    if (columns.size() > 1 && logical == columns[1]) return selectedText();
    return {};
}

QStringList GridFooter::shownTexts() const {
    QStringList out;
    for (int logical : view_->visibleColumns())
        if (QString text = cellText(logical); !text.isEmpty()) out << text;
    return out;
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const GridStyle& st = view_->styles().footer;
    const QColor bg = backgroundOr(st, palette().window().color());
    const QColor fg = textColorOr(st, palette().windowText().color());
    p.fillRect(rect(), bg);
    p.setPen(bg.darker(125));
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setFont(fontOr(st, view_->contentFont()));
    const GridHeader* h = view_->header();
    const int left = view_->cellsLeft();
    for (int logical : view_->visibleColumns()) {
        const QString text = cellText(logical);
        if (text.isEmpty()) continue;
        // cellsLeft plus the section's viewport position, which already takes in the sideways
        // scrolling, keeps each cell under its column.
        const int x = left + h->sectionViewportPosition(logical);
        QRect cell(x, 0, h->sectionSize(logical), height());
        p.save();
        // Clipped to the cell area, so a cell scrolled partly off to the left does not paint over
        // the strip left of cellsLeft.
        p.setClipRect(QRect(left, 0, width() - left, height()));
        // A sunken box per summary, as the footer cells of such grids look.
        QRect box = cell.adjusted(1, 2, -2, -2);
        p.setPen(bg.darker(140));
        p.drawRect(box);
        p.setPen(fg);
        p.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, box.width() - 6));
        p.restore();
    }
}

bool GridFooter::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const GridHeader* h = view_->header();
        // The header's x runs from cellsLeft, so the footer's x is shifted to match.
        const int logical = h->logicalIndexAt(help->pos().x() - view_->cellsLeft());
        const QString text = logical >= 0 ? cellText(logical) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Consumed even with no text, so the base handler shows no tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vantrel::grid
