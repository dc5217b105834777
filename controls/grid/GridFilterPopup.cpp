#include "controls/grid/GridFilterPopup.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/grid/GridFilterValueModel.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridFilterPopup::GridFilterPopup(GridTableView* view, int column)
    : QFrame(view, Qt::Popup), view_(view), column_(column) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("filterPopup");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel("Condition (= <> < <= > >= value, or text to find):", this));
    condition_ = new QLineEdit(this);
    condition_->setObjectName("condition");
    auto it = view->rows().filters().find(column);
    if (it != view->rows().filters().end())
        condition_->setText(QString::fromStdString(it->second.condition));
    layout->addWidget(condition_);
    model_ = new GridFilterValueModel(view, column, this);
    list_ = new QListView(this);
    list_->setObjectName("values");
    list_->setUniformItemSizes(true);
    list_->setModel(model_);
    layout->addWidget(list_);
    // A click anywhere on an entry, or Space on the current one, checks or unchecks it.
    connect(list_, &QListView::clicked, model_, &GridFilterValueModel::toggle);
    list_->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* clear = new QPushButton("Clear", this);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(ok);
    buttons->addWidget(clear);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &GridFilterPopup::accept);
    connect(condition_, &QLineEdit::returnPressed, this, &GridFilterPopup::accept);
    connect(clear, &QPushButton::clicked, this, &GridFilterPopup::clearFilter);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    resize(260, 320);
    condition_->setFocus();  // typing starts a condition at once
}

bool GridFilterPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        model_->toggle(list_->currentIndex());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void GridFilterPopup::accept() {
    ColumnFilter f;
    if (!model_->allChecked()) {
        f.byValues = true;
        f.blanks = model_->blanksChecked();
        for (std::string_view v : model_->checkedValues()) f.values.emplace_back(v);
    }
    f.condition = condition_->text().trimmed().toStdString();
    view_->setColumnFilter(column_, std::move(f));
    close();
}

void GridFilterPopup::clearFilter() {
    view_->setColumnFilter(column_, ColumnFilter{});
    close();
}

}  // namespace vantrel::grid
