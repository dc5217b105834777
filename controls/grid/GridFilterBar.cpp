#include "controls/grid/GridFilterBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "common/ui/LabelText.h"
#include "controls/grid/GridPaintStyle.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridFilterBar::GridFilterBar(GridTableView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("filterBar");
    setAccessibleName("Filter");
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    auto* clear = new QToolButton(this);
    clear->setObjectName("clearFilter");
    clear->setText(QStringLiteral("\u00D7"));
    clear->setToolTip("Clear the filter");
    clear->setAccessibleName("Clear the filter");
    clear->setAutoRaise(true);
    text_ = new QLabel(this);
    layout->addWidget(clear);
    layout->addWidget(text_, 1);
    connect(clear, &QToolButton::clicked, view, &GridTableView::clearFilters);
    connect(view, &GridTableView::rowsChanged, this, &GridFilterBar::refresh);
    refresh();
}

QString GridFilterBar::text() const { return text_->text(); }

void GridFilterBar::refresh() {
    const GridStyle& s = view_->styles().filterBox;
    QPalette pal = palette();
    if (s.background) pal.setColor(QPalette::Window, toQColor(*s.background));
    if (s.textColor) pal.setColor(QPalette::WindowText, toQColor(*s.textColor));
    setPalette(pal);
    if (!s.fontFamily.empty()) text_->setFont(fontOr(s, text_->font()));
    ui::setLabelText(text_, view_->filterText());
    setVisible(!view_->rows().filters().empty());
}

}  // namespace vantrel::grid
