#include "controls/spreadsheet/SheetItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "controls/spreadsheet/SpreadsheetModel.h"
#include "serial/workbook/CellDisplay.h"

namespace vantrel::spreadsheet {

QString SheetItemDelegate::shownText(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt.text;
}

bool SheetItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString full = index.data(SpreadsheetModel::FullTextRole).toString();
        if (!full.isEmpty() && shownText(option, index) != full) {
            QToolTip::showText(event->globalPos(), full, view,
                               view ? view->visualRect(index) : QRect());
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void SheetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style paints the cell (fill, selection, focus) without its text; the text goes
    // inside the spreadsheet's own margins and is cut at the cell's edge.
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty()) return;
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(opt.rect.adjusted(textMargin, 0, -textMargin, 0),
                      static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine, text);
    painter->restore();
}

void SheetItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without a cell to fit into (a size hint), the whole text; a text is cut when painted.
    using workbook::DisplayedText;
    const auto fit = static_cast<DisplayedText::Fit>(index.data(SpreadsheetModel::FitRole).toInt());
    if (option->rect.width() <= 0 || fit == DisplayedText::Fit::Text) return;
    // A number may take the margins before it gives way, as far as the cell's edges (a
    // glyph's last pixel column is its side bearing, which the grid line may cover).
    const int width = option->rect.width();
    const QFontMetrics& metrics = option->fontMetrics;
    if (fit != DisplayedText::Fit::Invalid && metrics.horizontalAdvance(option->text) <= width)
        return;
    const workbook::NumberFit::Measure measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    DisplayedText shown;
    shown.fit = fit;
    shown.text = option->text.toStdString();
    shown.number = index.data(SpreadsheetModel::GeneralNumberRole).toDouble();
    const auto* model = qobject_cast<const SpreadsheetModel*>(index.model());
    const std::string separator = model ? model->regionalSettings().decimalSeparator : ".";
    option->text =
        QString::fromStdString(workbook::CellDisplay::fitted(shown, width, measure, separator));
}

}  // namespace vantrel::spreadsheet
