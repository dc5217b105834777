#include "controls/spreadsheet/SheetItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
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
    // Without a cell to fit into (a size hint), the whole text; only numbers lean right.
    if (option->rect.width() <= 0 || !(option->displayAlignment & Qt::AlignRight) ||
        option->text.isEmpty())
        return;
    const int width = option->rect.width() - 2 * textMargin;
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
