#include "controls/spreadsheet/SheetItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include "controls/spreadsheet/NumberFit.h"
#include "controls/spreadsheet/SpreadsheetModel.h"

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
        const QString full = index.data(Qt::DisplayRole).toString();
        if (!full.isEmpty() && shownText(option, index) != full) {
            QToolTip::showText(event->globalPos(), full, view,
                               view ? view->visualRect(index) : QRect());
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void SheetItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without a cell to fit into (a size hint), the whole text; only numbers lean right.
    if (option->rect.width() <= 0 || !(option->displayAlignment & Qt::AlignRight) ||
        option->text.isEmpty())
        return;
    // The style draws the text inside a margin on either side.
    const QWidget* widget = option->widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = option->rect.width() - 2 * margin;
    const QFontMetrics& metrics = option->fontMetrics;
    if (metrics.horizontalAdvance(option->text) <= width) return;

    const QVariant general = index.data(SpreadsheetModel::GeneralNumberRole);
    const bool dateTime = index.data(SpreadsheetModel::DateTimeNumberRole).toBool();
    if (!general.isValid() && !dateTime) return;
    const NumberFit::Measure measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    const std::string shown = option->text.toStdString();
    std::string fitted;
    if (dateTime) {
        fitted = NumberFit::formatted(shown, width, measure);
    } else {
        const auto* model = qobject_cast<const SpreadsheetModel*>(index.model());
        const std::string separator = model ? model->regionalSettings().decimalSeparator : ".";
        fitted = NumberFit::general(general.toDouble(), shown, width, measure, separator);
    }
    option->text = QString::fromStdString(fitted);
}

}  // namespace vantrel::spreadsheet
