/*
 * Draws the group-by box and turns mouse and keys into grouping changes on the view. It holds no
 * copy of the levels: each geometry is worked out again from view_->rows().groupLevels().
 * levelRect is the one layout: buttons go left to right, each half a button lower than the one
 * before. Painting, hit tests, levelAt and the keyboard all rely on it. Every change (move,
 * reverse, ungroup, header menu) goes through the view, and the box repaints and resizes on
 * rowsChanged. current_ is the level the keyboard is on, and pressLevel_ is the button held
 * between a press and its release.
 */
#include "controls/grid/GridGroupByBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/grid/GridPaintStyle.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {
// Space around the buttons, and between one button and the next.
constexpr int kMargin = 8;
constexpr int kGap = 10;
}  // namespace

GridGroupByBox::GridGroupByBox(GridTableView* view, QWidget* parent)
    : QWidget(parent), view_(view) {
    setObjectName("groupByBox");
    setAccessibleName("Group by box");
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Levels may have been added or removed. Example: with 3 levels and current_ 2, ungrouping one
    // leaves 2 levels, so current_ becomes 1; with none left it becomes -1. If the box has the
    // focus when the first level appears, the keyboard lands on it.
    connect(view, &GridTableView::rowsChanged, this, [this] {
        const int levels = static_cast<int>(view_->rows().groupLevels().size());
        if (current_ >= levels) current_ = levels - 1;
        if (current_ < 0 && levels > 0 && hasFocus()) current_ = 0;
        // The height depends on the number of levels.
        updateGeometry();
        update();
    });
}

int GridGroupByBox::buttonHeight() const { return view_->headerHeight(); }

QSize GridGroupByBox::sizeHint() const {
    int levels = static_cast<int>(view_->rows().groupLevels().size());
    int h = buttonHeight();
    // Example: with h = 24 and 3 levels, 16 + 24 + 2 × 12 = 64. With no levels, 40 leaves room for
    // the hint on one line.
    int height = levels == 0 ? h + 2 * kMargin : 2 * kMargin + h + (levels - 1) * (h / 2);
    return {200, height};
}

QRect GridGroupByBox::levelRect(int level) const {
    const auto& levels = view_->rows().groupLevels();
    QFontMetrics fm(view_->headerFont());
    int x = kMargin, h = buttonHeight();
    for (int l = 0; l < static_cast<int>(levels.size()); ++l) {
        // The 28 beyond the caption covers the 4-pixel left padding and the 16 pixels on the right
        // where the sort arrow is drawn.
        int w = fm.horizontalAdvance(
                    QString::fromStdString(view_->column(levels[l].column).fieldName)) +
                28;
        // Level l sits l half-buttons lower; with h = 24, level 2 starts 24 pixels below level 0.
        QRect r(x, kMargin + l * (h / 2), w, h);
        if (l == level) return r;
        x += w + kGap;
    }
    // A level out of range gives a null rectangle.
    return {};
}

int GridGroupByBox::levelAt(QPoint pos) const {
    int levels = static_cast<int>(view_->rows().groupLevels().size());
    for (int l = 0; l < levels; ++l)
        if (pos.x() < levelRect(l).center().x()) return l;
    return levels;
}

void GridGroupByBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const GridStyleSheet& st = view_->styles();
    p.fillRect(rect(), backgroundOr(st.groupByBox, palette().window().color()));
    const auto& levels = view_->rows().groupLevels();
    // With no buttons, the hint is shown, and the focus is drawn around the whole box.
    if (levels.empty()) {
        p.setPen(textColorOr(st.groupByBox, palette().text().color()));
        p.setFont(fontOr(st.groupByBox, view_->contentFont()));
        p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   kHint);
        if (hasFocus()) {
            p.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
            p.drawRect(rect().adjusted(3, 3, -4, -4));
        }
        return;
    }
    QColor bg = backgroundOr(st.header, palette().button().color());
    QColor fg = textColorOr(st.header, palette().buttonText().color());
    p.setFont(view_->headerFont());
    for (int l = 0; l < static_cast<int>(levels.size()); ++l) {
        QRect r = levelRect(l);
        if (l > 0) {  // the line joining a level to the one before it
            QRect prev = levelRect(l - 1);
            p.setPen(Qt::black);
            // Down from under the earlier button, 6 pixels in from its left, to this button's
            // middle height, then right to its left edge.
            p.drawLine(prev.left() + 6, prev.bottom() + 1, prev.left() + 6, r.center().y());
            p.drawLine(prev.left() + 6, r.center().y(), r.left() - 1, r.center().y());
        }
        p.fillRect(r, bg);
        p.setPen(bg.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(fg);
        p.drawText(r.adjusted(4, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(view_->column(levels[l].column).fieldName));
        int cx = r.right() - 9, cy = r.center().y();
        // A descending level's triangle points down, an ascending one's up.
        QPolygon tri =
            levels[l].descending
                ? QPolygon({QPoint(cx - 4, cy - 2), QPoint(cx + 4, cy - 2), QPoint(cx, cy + 3)})
                : QPolygon({QPoint(cx - 4, cy + 2), QPoint(cx + 4, cy + 2), QPoint(cx, cy - 3)});
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawPolygon(tri);
        p.setBrush(Qt::NoBrush);
        if (hasFocus() && l == current_) {
            p.setPen(QPen(fg, 1, Qt::DotLine));
            p.drawRect(r.adjusted(2, 2, -3, -3));
        }
    }
}

void GridGroupByBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Taking the focus with levels present puts the keyboard on the first one.
    if (current_ < 0 && !view_->rows().groupLevels().empty()) current_ = 0;
    update();
}

void GridGroupByBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void GridGroupByBox::keyPressEvent(QKeyEvent* event) {
    const auto& levels = view_->rows().groupLevels();
    const int count = static_cast<int>(levels.size());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Checked before the level test, so the menu opens on an empty box too: column -1, at the
    // box's own corner.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
        const QRect r = current_ >= 0 ? levelRect(current_) : rect();
        view_->showHeaderMenu(current_ >= 0 ? levels[current_].column : -1,
                              mapToGlobal(r.bottomLeft()));
        return;
    }
    // The other keys act on a level, so without one they go to the base handler.
    if (count == 0 || current_ < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Clamped, so Left on the first level or Right on the last stays put, and Ctrl then
            // moves nothing. current_ follows the moved level, so the keyboard stays on it.
            const int to = std::clamp(current_ + (key == Qt::Key_Left ? -1 : 1), 0, count - 1);
            if (ctrl && to != current_) {
                const int from = current_;
                current_ = to;
                view_->moveGroupLevel(from, to);
            } else {
                current_ = to;
            }
            update();
            break;
        }
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            view_->toggleGroupDirection(current_);
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            view_->ungroupColumn(levels[current_].column);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void GridGroupByBox::mousePressEvent(QMouseEvent* event) {
    pressLevel_ = -1;
    QPoint pos = event->position().toPoint();
    for (int l = 0; l < static_cast<int>(view_->rows().groupLevels().size()); ++l)
        if (levelRect(l).contains(pos)) pressLevel_ = l;
    pressPos_ = pos;
}

void GridGroupByBox::mouseReleaseEvent(QMouseEvent* event) {
    int level = pressLevel_;
    pressLevel_ = -1;
    // pressLevel_ is cleared first, so a release that does nothing does not act on a later one.
    // Presses outside a button and non-left buttons end here.
    if (level < 0 || event->button() != Qt::LeftButton) return;
    QPoint pos = event->position().toPoint();
    const auto& levels = view_->rows().groupLevels();
    // Released outside the box ungroups the column. A move of under 4 pixels (Manhattan) counts as
    // a click and reverses the order. Anything else moves the level.
    if (!rect().contains(pos)) {
        view_->ungroupColumn(levels[level].column);
    } else if ((pos - pressPos_).manhattanLength() < 4) {
        view_->toggleGroupDirection(level);
    } else {
        int to = levelAt(pos);
        // levelAt counts the dragged button among the slots, and taking it out shifts the later
        // ones down. Example: with 3 levels, dragging level 0 past the centre of level 2 gives 3,
        // so the move is to 2.
        view_->moveGroupLevel(level, to > level ? to - 1 : to);
    }
}

void GridGroupByBox::contextMenuEvent(QContextMenuEvent* event) {
    const auto& levels = view_->rows().groupLevels();
    for (int l = 0; l < static_cast<int>(levels.size()); ++l)
        if (levelRect(l).contains(event->pos())) {
            view_->showHeaderMenu(levels[l].column, event->globalPos());
            return;
        }
    // Outside every button the menu gets column -1.
    view_->showHeaderMenu(-1, event->globalPos());
}

}  // namespace vantrel::grid
