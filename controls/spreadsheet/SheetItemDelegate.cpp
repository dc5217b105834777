#include "controls/spreadsheet/SheetItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <algorithm>

#include "controls/spreadsheet/SheetTableView.h"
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
    const auto* model = qobject_cast<const SpreadsheetModel*>(index.model());
    static const workbook::CellStyle none;
    const workbook::CellStyle& cell = model ? model->cellStyle(index.row(), index.column()) : none;
    paintBorders(painter, opt.rect, cell);
    if (text.isEmpty()) return;
    opt.text = text;
    // A text that reaches past its cell is painted by the view once the cells it covers are.
    int first = 0, last = 0;
    if (const auto* view = qobject_cast<const QTableView*>(widget))
        if (spillColumns(view, opt, index, &first, &last)) {
            spills_.emplace_back(index.row(), index.column());
            return;
        }
    const bool number = index.data(SpreadsheetModel::FitRole).toInt() !=
                        static_cast<int>(workbook::DisplayedText::Fit::Text);
    paintText(painter, opt, cell, text, opt.rect, number);
}

void SheetItemDelegate::paintText(QPainter* painter, const QStyleOptionViewItem& opt,
                                  const workbook::CellStyle& cell, const QString& text,
                                  const QRect& rect, bool number) {
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // An indent moves the text from the edge it leans on by three spaces a step.
    const int indent = cell.indent * 3 * opt.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    QRect area = rect.adjusted(textMargin, 0, -textMargin, 0);
    if (opt.displayAlignment & Qt::AlignRight)
        area.adjust(0, 0, -indent, 0);
    else if (!(opt.displayAlignment & Qt::AlignHCenter))
        area.adjust(indent, 0, 0, 0);
    // A number that takes the margins (see initStyleOption) is painted across the whole cell.
    if (number && !cell.wrap && opt.fontMetrics.horizontalAdvance(text) > area.width()) area = rect;
    painter->drawText(area,
                      static_cast<int>(opt.displayAlignment) |
                          (cell.wrap ? Qt::TextWordWrap : Qt::TextSingleLine),
                      text);
    painter->restore();
}

bool SheetItemDelegate::spillColumns(const QTableView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index, int* first, int* last) const {
    const auto* model = qobject_cast<const SpreadsheetModel*>(index.model());
    if (!model || option.text.isEmpty() ||
        index.data(SpreadsheetModel::FitRole).toInt() !=
            static_cast<int>(workbook::DisplayedText::Fit::Text))
        return false;
    // Left (or general) and right alignment only; the cheap tests before the text is measured.
    const bool right = option.displayAlignment & Qt::AlignRight;
    if (!right && (option.displayAlignment & (Qt::AlignHCenter | Qt::AlignJustify))) return false;
    // Nor does it reach across the line of frozen columns.
    const auto* sheetView = qobject_cast<const SheetTableView*>(view);
    const int frozen = sheetView ? sheetView->frozenColumns() : 0;
    const int row = index.row(), column = index.column();
    // A cell that takes no room shows nothing (a frozen pane keeps a hidden section at no width).
    if (view->isColumnHidden(column) || view->columnWidth(column) <= 0 || view->isRowHidden(row) ||
        view->rowHeight(row) <= 0)
        return false;
    const int lowest = column < frozen ? 0 : frozen;
    const int columns = column < frozen ? frozen : model->columnCount();
    const int step = right ? -1 : 1, next = column + step;
    if (next < lowest || next >= columns) return false;
    const int filled =
        right ? model->filledColumnBefore(row, column) : model->filledColumnAfter(row, column);
    if (filled == next) return false;
    const workbook::CellStyle& cell = model->cellStyle(row, column);
    if (cell.wrap) return false;
    const auto merged = [view](int r, int c) {
        return view->rowSpan(r, c) > 1 || view->columnSpan(r, c) > 1;
    };
    if (merged(row, column) || merged(row, next) || !model->showsText(row, column)) return false;
    const int indent = cell.indent * 3 * option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    int over = option.fontMetrics.horizontalAdvance(option.text) -
               (option.rect.width() - 2 * textMargin - indent);
    if (over <= 0) return false;
    *first = *last = column;
    for (int c = next; c >= lowest && c < columns && c != filled && over > 0; c += step) {
        if (merged(row, c)) break;
        (right ? *first : *last) = c;
        if (!view->isColumnHidden(c)) over -= view->columnWidth(c);
    }
    return true;
}

bool SheetItemDelegate::spillColumns(const QTableView* view, const QModelIndex& index, int* first,
                                     int* last) const {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = view->visualRect(index);
    initStyleOption(&option, index);
    return spillColumns(view, option, index, first, last);
}

void SheetItemDelegate::paintSpill(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index, const QTableView* view) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    int first = 0, last = 0;
    if (!spillColumns(view, opt, index, &first, &last)) return;
    const auto* model = static_cast<const SpreadsheetModel*>(index.model());
    const int row = index.row(), grid = view->showGrid() ? 1 : 0;
    // From the left edge of the first cell covered to the right edge of the last one shown.
    int right = opt.rect.right();
    for (int c = first; c <= last; ++c)
        if (!view->isColumnHidden(c))
            right =
                std::max(right, view->columnViewportPosition(c) + view->columnWidth(c) - 1 - grid);
    const QRect area(QPoint(view->columnViewportPosition(first), opt.rect.top()),
                     QPoint(right, opt.rect.bottom()));
    // The grid lines between the cells covered give way to the text, in the empty cell's fill.
    for (int c = first; grid && c < last; ++c) {
        if (view->isColumnHidden(c)) continue;
        const int empty = c == index.column() ? c + 1 : c;
        const QVariant fill = model->index(row, empty).data(Qt::BackgroundRole);
        painter->fillRect(
            QRect(view->columnViewportPosition(c) + view->columnWidth(c) - 1, area.top(), 1,
                  area.height()),
            fill.canConvert<QBrush>() ? fill.value<QBrush>() : opt.palette.brush(QPalette::Base));
    }
    // The text keeps its own colour over the cells it covers, selected or not.
    opt.state &= ~QStyle::State_Selected;
    paintText(painter, opt, model->cellStyle(row, index.column()), opt.text, area, false);
}

void SheetItemDelegate::paintBorders(QPainter* painter, const QRect& rect,
                                     const workbook::CellStyle& cell) {
    using Line = workbook::CellStyle::Line;
    for (int side = 0; side < 4; ++side) {
        const workbook::CellStyle::Border& b = cell.borders[side];
        if (b.line == Line::None) continue;
        int width = 1;
        Qt::PenStyle pen = Qt::SolidLine;
        switch (b.line) {
            case Line::Medium:
                width = 2;
                break;
            case Line::Thick:
            case Line::Double:
                width = 3;
                break;
            case Line::Dashed:
                pen = Qt::DashLine;
                break;
            case Line::MediumDashed:
                pen = Qt::DashLine;
                width = 2;
                break;
            case Line::Dotted:
            case Line::Hair:
                pen = Qt::DotLine;
                break;
            case Line::DashDot:
            case Line::SlantDashDot:
                pen = Qt::DashDotLine;
                break;
            case Line::MediumDashDot:
                pen = Qt::DashDotLine;
                width = 2;
                break;
            case Line::DashDotDot:
                pen = Qt::DashDotDotLine;
                break;
            case Line::MediumDashDotDot:
                pen = Qt::DashDotDotLine;
                width = 2;
                break;
            default:
                break;
        }
        const QColor color = b.color ? QColor::fromRgba(b.color) : QColor(Qt::black);
        painter->save();
        painter->setClipRect(rect);
        // Lines of each width drawn inwards from the edge; a double line is two thin ones
        // with a pixel between.
        for (int k = 0; k < width; ++k) {
            if (b.line == Line::Double && k == 1) continue;
            painter->setPen(QPen(color, 1, pen, Qt::FlatCap));
            switch (side) {
                case 0:
                    painter->drawLine(rect.left() + k, rect.top(), rect.left() + k, rect.bottom());
                    break;
                case 1:
                    painter->drawLine(rect.right() - k, rect.top(), rect.right() - k,
                                      rect.bottom());
                    break;
                case 2:
                    painter->drawLine(rect.left(), rect.top() + k, rect.right(), rect.top() + k);
                    break;
                default:
                    painter->drawLine(rect.left(), rect.bottom() - k, rect.right(),
                                      rect.bottom() - k);
                    break;
            }
        }
        painter->restore();
    }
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
