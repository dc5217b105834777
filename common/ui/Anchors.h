#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace vantrel::ui {

// Keeps controls laid out directly on a window at the distances to its right and bottom edges
// that the layout gave them, as the window is resized. A control anchored to the right edge
// keeps its distance to it: it grows and shrinks with the window when it is anchored to the
// left edge as well, and moves otherwise; the same holds for the bottom and top edges. The
// left and top distances never change.
class Anchors : public QObject {
  public:
    // Follows window's resizes for as long as window lives.
    explicit Anchors(QWidget* window);

    // Remembers control's distances to the window's right and bottom edges as laid out now.
    void add(QWidget* control, Qt::Edges edges);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Anchor {
        QPointer<QWidget> control;
        Qt::Edges edges;
        int right = 0, bottom = 0;
    };

    void apply();

    QWidget* window_;
    std::vector<Anchor> anchors_;
};

}  // namespace vantrel::ui
