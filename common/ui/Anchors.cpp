#include "common/ui/Anchors.h"

#include <QEvent>

namespace vantrel::ui {

Anchors::Anchors(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

void Anchors::add(QWidget* control, Qt::Edges edges) {
    const QRect g = control->geometry();
    anchors_.push_back(
        {control, edges, window_->width() - g.right(), window_->height() - g.bottom()});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

void Anchors::apply() {
    for (const Anchor& a : anchors_) {
        if (!a.control) continue;
        QRect g = a.control->geometry();
        const QSize size = g.size();
        if (a.edges & Qt::RightEdge) {
            g.setRight(window_->width() - a.right);
            if (!(a.edges & Qt::LeftEdge)) g.setLeft(g.right() - size.width() + 1);
        }
        if (a.edges & Qt::BottomEdge) {
            g.setBottom(window_->height() - a.bottom);
            if (!(a.edges & Qt::TopEdge)) g.setTop(g.bottom() - size.height() + 1);
        }
        a.control->setGeometry(g);
    }
}

}  // namespace vantrel::ui
