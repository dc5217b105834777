/*
 * Paints each header section itself and adds the grid's own handling to the stock header view.
 * sectionLayout splits a section into caption, sort arrow and filter button, and both painting and
 * the elision check use it. filterButtonRect gives the button's hit area in viewport coordinates.
 * Clicks on that area report a filter request; tooltips, context menus and drops of columns in
 * kColumnMime format are handled here too. A left press away from a section edge records
 * pressLogical_ and pressPos_, and moving out of the row shows a floating copy of the section. A
 * release outside the row undoes the stock drag and asks for grouping or hiding, depending on
 * which target lies under the pointer.
 */
#include "controls/grid/GridHeader.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <algorithm>

#include "controls/grid/GridPaintStyle.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {

constexpr int kButtonWidth = 13;
constexpr int kArrowWidth = 9;
constexpr int kArrowGap = 6;  // between the sort arrow and the filter button
// Pixels from a section border within which a press is taken as a resize, not as picking up the
// header.
constexpr int kEdgeGrip = 4;

}  // namespace

GridHeader::GridHeader(GridTableView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {
    // Sections move by drag. The stock sort indicator is off because paintSection draws the arrow
    // from the sort levels.
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSortIndicatorShown(false);
    setMinimumSectionSize(16);
    setDefaultSectionSize(GridTableView::kDefaultColumnWidth);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    // Columns dragged from the column chooser are dropped here.
    setAcceptDrops(true);
    // Drag events reach a scroll area's viewport, so it must accept drops as well.
    viewport()->setAcceptDrops(true);
}

bool GridHeader::showsFilterButton(int logical) const {
    // A filtered column keeps its button shown; others show it only under the mouse.
    return logical == hover_ || view_->rows().filters().contains(logical);
}

void GridHeader::setHover(int logical) {
    if (hover_ == logical) return;
    hover_ = logical;
    // The hovered section decides which button is drawn, so the row is repainted.
    viewport()->update();
}

void GridHeader::leaveEvent(QEvent* event) {
    // Leaving clears the hover, so unfiltered columns lose their button.
    setHover(-1);
    QHeaderView::leaveEvent(event);
}

// Reads and clears the flag in one call, so one suppressed click is reported once.
bool GridHeader::takeSuppressedClick() {
    bool s = suppressClick_;
    suppressClick_ = false;
    return s;
}

QRect GridHeader::filterButtonRect(int logical) const {
    int x = sectionViewportPosition(logical);
    int w = sectionSize(logical);
    // Uses the same width threshold as sectionLayout. Example: x = 50 and w = 100 give a box from
    // 135, 13 wide and the full height; the painted box is the same x, inset 2 pixels top and
    // bottom.
    if (x < -w || w < kButtonWidth + 8) return {};
    return QRect(x + w - kButtonWidth - 2, 0, kButtonWidth, height());
}

GridHeader::SectionLayout GridHeader::sectionLayout(const QRect& rect, int logical) const {
    SectionLayout l;
    // Example with a 100-wide section at 0: the button starts at 85 and the text ends at 79. If
    // sorted, the arrow runs from 71 to 79 and the text ends at 68.
    l.text = rect.adjusted(3, 0, -3, 0);
    if (rect.width() >= kButtonWidth + 8 && showsFilterButton(logical)) {
        l.button =
            QRect(rect.right() - kButtonWidth - 1, rect.top() + 2, kButtonWidth, rect.height() - 4);
        l.text.setRight(l.button.left() - kArrowGap);
    }
    const auto& levels = view_->rows().sortLevels();
    const bool sorted = std::any_of(levels.begin(), levels.end(),
                                    [&](const SortLevel& s) { return s.column == logical; });
    // The arrow is drawn only where the text area is wider than 13 pixels; otherwise the caption
    // keeps the room.
    if (sorted && l.text.width() > kArrowWidth + 4) {
        l.arrow =
            QRect(l.text.right() - kArrowWidth + 1, l.text.top(), kArrowWidth, l.text.height());
        l.text.setRight(l.arrow.left() - 3);
    }
    return l;
}

int GridHeader::captionWidth(int logical) const {
    QString title = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    // Caption, the arrow with its gaps, the button and the borders.
    return QFontMetrics(view_->headerFont()).horizontalAdvance(title) + 6 + kArrowWidth + 3 +
           kArrowGap + kButtonWidth + 2;
}

bool GridHeader::isCaptionElided(int logical) const {
    // The rectangle is built the way the header paints a section, so the check matches what is
    // drawn.
    QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical), height());
    QString title = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    return QFontMetrics(view_->headerFont()).horizontalAdvance(title) >
           sectionLayout(rect, logical).text.width();
}

bool GridHeader::nearSectionEdge(int x) const {
    int logical = logicalIndexAt(x);
    if (logical < 0) return false;
    int left = sectionViewportPosition(logical);
    int right = left + sectionSize(logical);
    // Example: for a section from 100 to 200, x = 103 or x = 197 is near an edge and x = 150 is
    // not.
    return x - left <= kEdgeGrip || right - x <= kEdgeGrip;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (!rect.isValid()) return;
    painter->save();
    const GridStyle& hs = view_->styles().header;
    QColor bg = backgroundOr(hs, palette().button().color());
    QColor fg = textColorOr(hs, palette().buttonText().color());
    painter->fillRect(rect, bg);
    // A raised look: lighter top and left edges, darker bottom and right.
    painter->setPen(bg.lighter(140));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(bg.darker(150));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());

    const SectionLayout l = sectionLayout(rect, logical);
    // Filter drop-down button: a small raised box with an arrow, filled yellow while the
    // column is filtered; a divider keeps it apart from the sort arrow.
    if (l.button.isValid()) {
        const QRect& b = l.button;
        painter->setPen(bg.darker(130));
        // The divider sits halfway across the gap between the caption area and the button.
        painter->drawLine(b.left() - kArrowGap / 2, rect.top() + 3, b.left() - kArrowGap / 2,
                          rect.bottom() - 3);
        painter->fillRect(b, bg.lighter(118));
        painter->setPen(bg.lighter(170));
        painter->drawLine(b.topLeft(), b.topRight());
        painter->drawLine(b.topLeft(), b.bottomLeft());
        painter->setPen(bg.darker(160));
        painter->drawLine(b.bottomLeft(), b.bottomRight());
        painter->drawLine(b.topRight(), b.bottomRight());
        int cx = b.center().x(), cy = b.center().y();
        QPolygon tri({QPoint(cx - 3, cy - 1), QPoint(cx + 3, cy - 1), QPoint(cx, cy + 2)});
        bool filtered = view_->rows().filters().contains(logical);
        painter->setPen(fg);
        painter->setBrush(filtered ? QBrush(QColor(0xFE, 0xD5, 0x47)) : QBrush(fg));
        painter->drawPolygon(tri);
    }
    // Sort direction of the column, when it is a sort level.
    const auto& levels = view_->rows().sortLevels();
    auto it = std::find_if(levels.begin(), levels.end(),
                           [&](const SortLevel& s) { return s.column == logical; });
    // Drawn only when the layout left room for the arrow.
    if (it != levels.end() && l.arrow.isValid()) {
        const QRect& a = l.arrow;
        int cx = a.center().x(), cy = a.center().y();
        QPolygon tri =
            it->descending
                ? QPolygon({QPoint(cx - 4, cy - 2), QPoint(cx + 4, cy - 2), QPoint(cx, cy + 3)})
                : QPolygon({QPoint(cx - 4, cy + 2), QPoint(cx + 4, cy + 2), QPoint(cx, cy - 3)});
        painter->setPen(Qt::NoPen);
        painter->setBrush(fg);
        painter->drawPolygon(tri);
    }
    const QRect textRect = l.text;
    painter->setFont(view_->headerFont());
    painter->setPen(fg);
    QString title = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    // Elided into the same text rectangle that isCaptionElided measures, so the full caption
    // appears as a tooltip exactly when it is cut.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
    painter->restore();
}

bool GridHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int logical = logicalIndexAt(help->pos());
        QString tip;
        // The button's tip shows only where the button is drawn; elsewhere in the section, an
        // elided caption gets its full text.
        if (logical >= 0 && filterButtonRect(logical).contains(help->pos()) &&
            showsFilterButton(logical))
            tip = "Filter";
        else if (logical >= 0 && isCaptionElided(logical))
            tip = model()->headerData(logical, Qt::Horizontal).toString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Consumed either way, so the stock header shows no tooltip of its own.
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

void GridHeader::contextMenuEvent(QContextMenuEvent* event) {
    // -1 when the pointer is not over a section.
    emit menuRequested(logicalIndexAt(event->pos()), event->globalPos());
}

void GridHeader::dragEnterEvent(QDragEnterEvent* event) {
    // Only column drags are taken here; anything else goes to the stock handling.
    if (event->mimeData()->hasFormat(kColumnMime))
        event->acceptProposedAction();
    else
        QHeaderView::dragEnterEvent(event);
}

void GridHeader::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kColumnMime))
        event->acceptProposedAction();
    else
        QHeaderView::dragMoveEvent(event);
}

void GridHeader::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kColumnMime)) {
        QHeaderView::dropEvent(event);
        return;
    }
    const int column = event->mimeData()->data(kColumnMime).toInt();
    const int x = event->position().toPoint().x();
    // Before the section under the drop, or after it past its middle.
    int visual = visualIndexAt(x);
    // Example: sections at 0 to 99 and 100 to 199; a drop at x = 160 is past the middle of the
    // second, so it takes visual 2. Past the last section it goes to the end.
    if (visual < 0)
        visual = count();
    else if (x >
             sectionViewportPosition(logicalIndex(visual)) + sectionSize(logicalIndex(visual)) / 2)
        ++visual;
    event->acceptProposedAction();
    emit columnDropped(column, visual);
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
    lastModifiers_ = event->modifiers();
    QPoint pos = event->position().toPoint();
    int logical = logicalIndexAt(pos);
    // Handled before the base class, so a click on the filter button starts no sort, move or
    // resize.
    if (event->button() == Qt::LeftButton && logical >= 0 &&
        filterButtonRect(logical).contains(pos)) {
        event->accept();
        emit filterButtonClicked(logical);
        return;
    }
    // Presses near an edge are resizes and never turn into a drag out of the row.
    pressLogical_ = event->button() == Qt::LeftButton && !nearSectionEdge(pos.x()) ? logical : -1;
    pressPos_ = pos;
    // A new press starts with no suppressed click.
    suppressClick_ = false;
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Hover follows only when no button is held, so the filter button stays put during a drag.
    if (event->buttons() == Qt::NoButton) setHover(logicalIndexAt(pos));
    // A header pulled up or down out of the row is on its way to the group-by box or the
    // column chooser.
    if (pressLogical_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (groupTarget_ || hideTarget_) && (pos.y() < 0 || pos.y() >= height()))
        moveDragImage(pos);
    else
        hideDragImage();
    // The base class still runs, so the section move inside the row carries on.
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::moveDragImage(QPoint pos) {
    if (!dragImage_) {
        // A frameless tooltip-type window, so it floats over other widgets; it is made transparent
        // for mouse events.
        auto* image = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int x = sectionViewportPosition(pressLogical_);
        image->setPixmap(viewport()->grab(QRect(x, 0, sectionSize(pressLogical_), height())));
        image->resize(image->sizeHint());
        image->setWindowOpacity(0.8);
        dragImage_ = image;
    }
    // Keeps the pressed point under the pointer. Example: for a section at 100 pressed at (130,
    // 8), the image's corner is placed 30 pixels left of and 8 pixels above the pointer.
    const QPoint hot = pressPos_ - QPoint(sectionViewportPosition(pressLogical_), 0);
    dragImage_->move(viewport()->mapToGlobal(pos - hot));
    dragImage_->show();
}

void GridHeader::hideDragImage() {
    if (!dragImage_) return;
    // Forgotten at once and deleted later, so the next drag builds a fresh image of its own
    // section.
    dragImage_->deleteLater();
    dragImage_ = nullptr;
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
    lastModifiers_ = event->modifiers();
    hideDragImage();
    QPoint pos = event->position().toPoint();
    int logical = pressLogical_;
    pressLogical_ = -1;
    // Only a press that picked up a header counts; a release outside the row after a resize press
    // goes to the stock handling.
    if (logical >= 0 && (pos.y() < 0 || pos.y() >= height())) {
        // Released away from the header row: the header's own drag ends where it started (no
        // move, no click); dropped into the group-by box, the rows are grouped by the column.
        suppressClick_ = true;
        // A move back to the press point with the button held puts a dragged section back. The
        // release there then ends the stock drag, and any click it reports finds suppressClick_
        // set.
        QMouseEvent back(QEvent::MouseMove, QPointF(pressPos_), mapToGlobal(QPointF(pressPos_)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QHeaderView::mouseMoveEvent(&back);  // a moved section goes back to its place
        QMouseEvent reset(QEvent::MouseButtonRelease, QPointF(pressPos_),
                          mapToGlobal(QPointF(pressPos_)), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QHeaderView::mouseReleaseEvent(&reset);
        // Cleared again in case no click handler took it, so a later real click is not swallowed.
        suppressClick_ = false;
        const QPoint global = mapToGlobal(pos);
        // The group-by box is tested first, then the hide target; each must be visible. Outside
        // both, the column simply stays where it was.
        if (groupTarget_ && groupTarget_->isVisible() &&
            groupTarget_->rect().contains(groupTarget_->mapFromGlobal(global)))
            emit groupDropRequested(logical, global);
        else if (hideTarget_ && hideTarget_->isVisible() &&
                 hideTarget_->rect().contains(hideTarget_->mapFromGlobal(global)))
            emit hideRequested(logical);
        return;
    }
    // An ordinary release inside the row gives the usual move or click.
    QHeaderView::mouseReleaseEvent(event);
}

}  // namespace vantrel::grid
