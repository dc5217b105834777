/*
 * Builds the record navigator: four tool buttons that call the view's move methods, and a label
 * with the view's info text. refresh runs at construction and whenever the view's current row or
 * its rows change. It resets the label and enables each button from the current position and the
 * row count.
 */
#include "controls/grid/GridNavigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "common/ui/LabelText.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {

// Arrow icons: a triangle pointing left or right, with a bar for first and last.
QIcon arrowIcon(bool right, bool bar) {
    // Drawn on a transparent 12 by 12 pixmap; with a bar, the triangle shifts one pixel inward to
    // make room for the 2-pixel bar at the pixmap's edge.
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1C, 0x3F, 0x94));
    if (right) {
        p.drawPolygon(
            QPolygon({QPoint(bar ? 2 : 3, 1), QPoint(bar ? 2 : 3, 11), QPoint(bar ? 8 : 9, 6)}));
        if (bar) p.drawRect(9, 1, 2, 10);
    } else {
        p.drawPolygon(
            QPolygon({QPoint(bar ? 10 : 9, 1), QPoint(bar ? 10 : 9, 11), QPoint(bar ? 4 : 3, 6)}));
        if (bar) p.drawRect(1, 1, 2, 10);
    }
    return QIcon(pm);
}

}  // namespace

GridNavigator::GridNavigator(GridTableView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("navigator");
    setAccessibleName("Record navigator");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    // Each spec pairs a button name with the icon's shape and the view's move method; the name
    // serves as object name and tooltip, and with " record" appended as accessible name.
    struct Spec {
        const char* name;
        bool right, bar;
        void (GridTableView::*move)();
    };
    const Spec specs[] = {{"First", false, true, &GridTableView::moveFirst},
                          {"Prior", false, false, &GridTableView::movePrior},
                          {"Next", true, false, &GridTableView::moveNext},
                          {"Last", true, true, &GridTableView::moveLast}};
    for (const Spec& s : specs) {
        auto* b = new QToolButton(this);
        b->setObjectName(s.name);
        b->setToolTip(s.name);
        b->setAccessibleName(QString(s.name) + " record");
        b->setIcon(arrowIcon(s.right, s.bar));
        b->setAutoRaise(true);
        // The member pointer is copied so the lambda captures it by value; the view is the
        // connection's context, so the connection ends with the view.
        auto move = s.move;
        connect(b, &QToolButton::clicked, view, [view, move] { (view->*move)(); });
        layout->addWidget(b);
    }
    info_ = new QLabel(this);
    info_->setObjectName("info");
    info_->setAccessibleDescription("Current record");
    info_->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(info_);
    layout->addStretch(1);
    connect(view, &GridTableView::currentChanged, this, &GridNavigator::refresh);
    connect(view, &GridTableView::rowsChanged, this, &GridNavigator::refresh);
    refresh();
}

QToolButton* GridNavigator::button(const QString& name) const {
    return findChild<QToolButton*>(name);
}

QString GridNavigator::infoText() const { return info_->text(); }

void GridNavigator::refresh() {
    ui::setLabelText(info_, view_->infoText());
    int p = view_->rows().positionAt(view_->currentIndex());
    int n = view_->rows().rowCount();
    // First and Prior need a row before the current one, Next and Last need one after it: with n =
    // 5 and p = 4, only First and Prior are enabled, and with n = 0 all four are off.
    button("First")->setEnabled(n > 0 && p > 0);
    button("Prior")->setEnabled(n > 0 && p > 0);
    button("Next")->setEnabled(n > 0 && p < n - 1);
    button("Last")->setEnabled(n > 0 && p < n - 1);
}

}  // namespace vantrel::grid
