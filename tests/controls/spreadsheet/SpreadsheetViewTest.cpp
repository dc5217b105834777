#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <fstream>
#include <ostream>

#include "common/Error.h"
#include "common/ui/ErrorBox.h"
#include "common/ui/LocaleSettings.h"
#include "controls/spreadsheet/SheetItemDelegate.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetModel.h"
#include "controls/spreadsheet/SpreadsheetView.h"
#include "serial/workbook/NumberFit.h"
#include "serial/workbook/Workbook.h"
#include "tests/support/QtApp.h"
#include "tests/support/Regional.h"
#include "tests/support/Xlsx.h"

// A cell as "row,column" in the tests' messages.
void PrintTo(const QModelIndex& index, std::ostream* out) {
    *out << index.row() << "," << index.column();
}

using namespace vantrel;
using vantrel::test::romanian;
using namespace vantrel::spreadsheet;
using vantrel::test::numberCell;
using vantrel::test::row;
using vantrel::test::textCell;
using vantrel::workbook::NumberFit;

namespace {

const QString kProtected = QString::fromUtf8(workbook::kProtectedMessage.data(),
                                             qsizetype(workbook::kProtectedMessage.size()));

class SpreadsheetViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.setRegionalSettings(romanian());
        view.resize(600, 400);
    }
    std::string text(int r, int c) const {
        return view.workbook().cellText(view.activeSheet(), r, c, view.regionalSettings());
    }
    QString shown(int r, int c) const {
        const auto* model = view.table()->model();
        return model->data(model->index(r, c), Qt::DisplayRole).toString();
    }
    QStringList tabTexts() const {
        QStringList out;
        for (int i = 0; i < view.tabBar()->count(); ++i) out << view.tabBar()->tabText(i);
        return out;
    }
    // Two visible sheets and a hidden one between them; the third is active, its first
    // column 20 characters wide, B2 unlocked.
    std::string twoSheetFile() {
        test::XlsxSheet first{"Date", {row(1, {textCell("A1", "first")})}};
        test::XlsxSheet hidden{"Ascuns", {row(1, {textCell("A1", "hidden")})}, "hidden"};
        test::XlsxSheet third{
            "Corvane",
            {row(1, {textCell("A1", "Nr"), textCell("B1", "Serial")}),
             row(2, {textCell("A2", "FC-1"), textCell("B2", "SN1", 2)})},
            "",
            "<cols><col min=\"1\" max=\"1\" width=\"20.7109375\" customWidth=\"1\"/></cols>"};
        const std::string path = test::tempPath("two-sheets.xlsx");
        test::writeXlsx(path, {first, hidden, third}, "activeTab=\"2\"");
        return path;
    }

    QApplication& app = test::qtApp();
    SpreadsheetView view;
    ui::ErrorRecorder errors;
};

TEST_F(SpreadsheetViewTest, StartsWithOneEmptySheetNamedSheet1) {
    EXPECT_EQ(tabTexts(), QStringList{"Sheet1"});
    EXPECT_EQ(view.workbook().sheetCount(), 1);
    EXPECT_EQ(view.workbook().rowCount(0), 0);
    EXPECT_FALSE(view.isSheetProtected(0));
    // An empty sheet offers a screen of cells, not the whole grid of a worksheet.
    view.show();
    QCoreApplication::processEvents();
    const auto* model = view.table()->model();
    EXPECT_EQ(model->rowCount(), 1 + view.table()->viewport()->height() / 20 + 1);
    const int columnWidth = view.table()->horizontalHeader()->defaultSectionSize();
    EXPECT_EQ(columnWidth, SpreadsheetView::columnPixels(8.43, view.digitWidth()) + 5);
    EXPECT_EQ(model->columnCount(), 1 + view.table()->viewport()->width() / columnWidth + 1);
    EXPECT_EQ(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(
        model->headerData(SpreadsheetModel::maxRows - 1, Qt::Vertical, Qt::DisplayRole).toString(),
        "1048576");
}

TEST_F(SpreadsheetViewTest, TheGridReachesAScreenPastTheUsedRangeAndCtrlEndGoesToItsLastCell) {
    // Used range A1:F30 (F30 only formatted: a row element with a styled empty cell).
    std::vector<std::string> rows;
    for (int r = 1; r < 30; ++r) rows.push_back(row(r, {textCell("A" + std::to_string(r), "x")}));
    rows.push_back(row(30, {"<c r=\"F30\" s=\"2\"/>"}));
    const std::string path = test::tempPath("used-range.xlsx");
    test::writeXlsx(path, {test::XlsxSheet{"Date", rows}});
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    auto* table = view.table();
    const auto* model = table->model();
    const int screenRows = table->viewport()->height() / 20 + 1;
    const int screenColumns =
        table->viewport()->width() / table->horizontalHeader()->defaultSectionSize() + 1;
    EXPECT_EQ(model->rowCount(), 30 + screenRows);
    EXPECT_EQ(model->columnCount(), 6 + screenColumns);
    // The scroll bar ends there: its last position shows the last rows of that range.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    EXPECT_EQ(table->rowAt(table->viewport()->height() - 1), 30 + screenRows - 1);

    table->setCurrentIndex(model->index(3, 2));
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex(), model->index(29, 5));
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex(), model->index(0, 0));

    // Going further down with the keyboard takes the grid along, a screen ahead.
    table->setCurrentIndex(model->index(model->rowCount() - 1, 0));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 30 + screenRows);
    EXPECT_EQ(model->rowCount(), 30 + screenRows + 1 + screenRows);

    // A value typed past the used range moves its end.
    ASSERT_TRUE(view.enterText(model->rowCount() - 1, 0, "far"));
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex().row(), view.workbook().rowCount(0) - 1);
    EXPECT_EQ(text(table->currentIndex().row(), 0), "far");
    EXPECT_TRUE(errors.texts().isEmpty());
}

// What a cell shows at its width in the view (the delegate's text for the cell's rectangle).
QString painted(const SpreadsheetView& view, int r, int c) {
    const SheetTableView* table = view.table();
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.widget = table;
    option.font = table->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QModelIndex index = table->model()->index(r, c);
    option.rect = table->visualRect(index);
    return static_cast<const SheetItemDelegate*>(table->itemDelegate())->shownText(option, index);
}

TEST_F(SpreadsheetViewTest, NumbersTooWideForTheirCellAreWrittenShorterNeverCut) {
    const std::string path = test::tempPath("narrow.xlsx");
    test::writeXlsx(
        path, {test::XlsxSheet{
                  "Date",
                  {row(1, {numberCell("A1", 110169519684.0), numberCell("B1", 8690123456789012.0),
                           numberCell("C1", 1234.5678), numberCell("D1", 45291, 1),
                           textCell("E1", "SN-0123456789-ABCDEF")})},
                  "",
                  "<cols><col min=\"1\" max=\"5\" width=\"8\" customWidth=\"1\"/>"
                  "</cols>"}});
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(view.table()->font());
    // The cell's width: a number may take the margins.
    const int inside = view.table()->visualRect(view.table()->model()->index(0, 0)).width();
    const QString a1 = painted(view, 0, 0), b1 = painted(view, 0, 1), c1 = painted(view, 0, 2),
                  d1 = painted(view, 0, 3);
    // The number rounded to what fits: read back, it is the cell's value to a few digits.
    const std::pair<QString, double> numbers[] = {
        {a1, 110169519684.0}, {b1, 8690123456789012.0}, {c1, 1234.5678}};
    for (const auto& [shown, value] : numbers) {
        bool ok = false;
        const double read = QString(shown).replace(',', '.').toDouble(&ok);
        EXPECT_TRUE(ok) << shown.toStdString();
        EXPECT_NEAR(read / value, 1.0, 0.1) << shown.toStdString();
    }
    EXPECT_TRUE(a1.endsWith("E+11")) << a1.toStdString();
    for (const QString& shown : {a1, b1, c1, d1})
        EXPECT_LE(metrics.horizontalAdvance(shown), inside) << shown.toStdString();
    // A date that does not fit is "#" across the cell; a text keeps all its characters (the
    // cell's edge cuts it when painted).
    EXPECT_FALSE(d1.isEmpty());
    EXPECT_EQ(d1, QString(d1.size(), '#'));
    EXPECT_EQ(painted(view, 0, 4), "SN-0123456789-ABCDEF");
    // Its tooltip tells the full text.
    {
        SheetTableView* table = view.table();
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(table->model()->index(0, 3));
        const QModelIndex d1Index = table->model()->index(0, 3);
        const QPoint at = option.rect.center();
        QHelpEvent help(QEvent::ToolTip, at, table->mapToGlobal(at));
        EXPECT_TRUE(table->itemDelegate()->helpEvent(&help, table, option, d1Index));
        EXPECT_EQ(QToolTip::text(), "31.12.2023");
    }
    // Wide enough, the full text.
    ASSERT_TRUE(view.resizeColumn(0, 200));
    EXPECT_EQ(painted(view, 0, 0), "110169519684");
    // The display text itself is the cell's text with the exponent a cell shows.
    EXPECT_EQ(shown(0, 1), "8,69012345678901E+15");
}

TEST_F(SpreadsheetViewTest, ColumnWidthsInTheFilesUnitsShowTheDigitsTheyWereLaidOutFor) {
    // A date at the default width, as a Corvane file holds it, and columns set for ten digits
    // (10.7109375 characters with the margins) holding ten and twelve digits.
    const std::string path = test::tempPath("widths.xlsx");
    test::writeXlsx(
        path,
        {test::XlsxSheet{
            "Date",
            {row(1, {numberCell("A1", 45306, 1), numberCell("B1", 1234567890.0),
                     numberCell("C1", 123456789012.0)})},
            "",
            "<cols><col min=\"2\" max=\"3\" width=\"10.7109375\" customWidth=\"1\"/></cols>"}});
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(painted(view, 0, 0), "15.01.2024") << "digit " << view.digitWidth();
    EXPECT_EQ(painted(view, 0, 1), "1234567890");
    EXPECT_TRUE(painted(view, 0, 2).endsWith("E+11")) << painted(view, 0, 2).toStdString();
    // The width read back in the file's units is the one stored.
    const int pixels = view.table()->horizontalHeader()->sectionSize(1);
    EXPECT_NEAR(SpreadsheetView::columnCharacters(pixels, view.digitWidth()), 10.7109375, 0.2);
}

TEST_F(SpreadsheetViewTest, MergedAndHiddenRegionsTakeTheirPlaceInTheGrid) {
    // B10:C10 merged, B2:B3 merged, row 5 and column D hidden.
    const std::string path = test::tempPath("regions.xlsx");
    test::writeFile(
        path, test::XlsxBuilder()
                  .styles(std::string(test::kFixtureStyles))
                  .sheet("Date",
                         "<cols><col min=\"4\" max=\"4\" width=\"9\" hidden=\"1\" "
                         "customWidth=\"1\"/></cols><sheetData>" +
                             row(2, {textCell("B2", "sus")}) +
                             "<row r=\"5\" hidden=\"1\"><c r=\"A5\"><v>1</v></c></row>" +
                             row(10, {textCell("B10", "Factura"), textCell("C10", "")}) +
                             "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"B10:C10\"/>"
                             "<mergeCell ref=\"B2:B3\"/></mergeCells>")
                  .bytes());
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    auto* table = view.table();
    const auto* model = table->model();
    EXPECT_EQ(table->columnSpan(9, 1), 2);
    EXPECT_EQ(table->rowSpan(1, 1), 2);
    EXPECT_EQ(table->rowSpan(9, 3), 1);
    // The merged cell covers its range; the cells it covers are not painted apart.
    const QRect b10 = table->visualRect(model->index(9, 1));
    EXPECT_EQ(b10.left(), table->columnViewportPosition(1));
    EXPECT_GE(b10.right(), table->columnViewportPosition(2) + table->columnWidth(2) - 2);
    EXPECT_EQ(table->visualRect(model->index(9, 2)), b10);
    const QRect b2 = table->visualRect(model->index(1, 1));
    EXPECT_GE(b2.bottom(), table->rowViewportPosition(2) + table->rowHeight(2) - 2);
    EXPECT_EQ(painted(view, 9, 1), "Factura");
    // Hidden row and column take no room.
    EXPECT_TRUE(table->isRowHidden(4));
    EXPECT_TRUE(table->isColumnHidden(3));
    EXPECT_EQ(table->rowViewportPosition(5), table->rowViewportPosition(3) + table->rowHeight(3));
    EXPECT_EQ(table->columnViewportPosition(4),
              table->columnViewportPosition(2) + table->columnWidth(2));
}

TEST_F(SpreadsheetViewTest, CellsArePaintedWithTheFillOfTheirStyle) {
    const std::string path = test::tempPath("fills.xlsx");
    test::writeXlsx(
        path,
        {test::XlsxSheet{"Date", {row(1, {textCell("A1", "galben", 4), textCell("B1", "alb")})}}});
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    const auto* model = view.table()->model();
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(255, 255, 0));
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::BackgroundRole).isValid());
    // And on the screen: a pixel of A1 away from its text is yellow, one of B1 is not.
    auto* table = view.table();
    table->clearSelection();
    table->setCurrentIndex(model->index(5, 5));
    const QImage image = table->viewport()->grab().toImage();
    const QRect a1 = table->visualRect(model->index(0, 0));
    const QRect b1 = table->visualRect(model->index(0, 1));
    EXPECT_EQ(image.pixelColor(a1.right() - 3, a1.bottom() - 2), QColor(255, 255, 0));
    EXPECT_NE(image.pixelColor(b1.right() - 3, b1.bottom() - 2), QColor(255, 255, 0));
}

// Styles of the layout tests: 0 general, 1 wrapped, 2 right, 3 centred.
constexpr std::string_view kLayoutStyles =
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs><cellXfs count=\"4\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
    "<alignment wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
    "<alignment horizontal=\"right\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
    "<alignment horizontal=\"center\"/></xf>"
    "</cellXfs>";

std::string layoutBook(const std::string& name, const std::string& body) {
    const std::string path = test::tempPath(name);
    test::writeFile(
        path, test::XlsxBuilder().styles(std::string(kLayoutStyles)).sheet("Date", body).bytes());
    return path;
}

// The cell the user sees at pos (the table's viewport coordinates): a pane's where one lies
// over the point, else the table's.
QModelIndex seenAt(const SheetTableView* table, QPoint pos) {
    const QPoint at = table->viewport()->mapTo(table, pos);
    for (const SheetTableView* pane :
         {table->frozenCornerPane(), table->frozenRowPane(), table->frozenColumnPane()}) {
        if (!pane || !pane->isVisible() || !pane->geometry().contains(at)) continue;
        const QPoint inside = pane->viewport()->mapFrom(table, at);
        if (pane->viewport()->rect().contains(inside)) return pane->indexAt(inside);
    }
    return table->indexAt(pos);
}

// Frozen rows 1..3 (row 2 hidden) and columns A..B; column E (holding a long text in E1) and
// row 7 hidden; A1:B1 and B10:C10 merged; 300 rows of 40 columns.
class FrozenPanesTest : public SpreadsheetViewTest {
  protected:
    void SetUp() override {
        SpreadsheetViewTest::SetUp();
        const std::string text = "Observatii privind livrarea din depozitul central";
        std::string rows = row(1, {textCell("E1", text)}) +
                           "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>2</v></c></row>" +
                           row(5, {textCell("A5", text), textCell("C5", text)}) +
                           "<row r=\"7\" hidden=\"1\"><c r=\"A7\"><v>7</v></c></row>";
        for (int r = 10; r <= 300; r += 10)
            rows += row(r, {textCell("B" + std::to_string(r), "b"),
                            numberCell("AN" + std::to_string(r), r)});
        view.load(layoutBook(
            "frozen.xlsx",
            "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"2\" ySplit=\"3\" "
            "topLeftCell=\"C4\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView>"
            "</sheetViews><cols><col min=\"5\" max=\"5\" width=\"9\" hidden=\"1\" "
            "customWidth=\"1\"/></cols><sheetData>" +
                rows +
                "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:B1\"/>"
                "<mergeCell ref=\"B10:C10\"/></mergeCells>"));
        view.show();
        QCoreApplication::processEvents();
        table = view.table();
        model = table->model();
    }
    SheetTableView* table = nullptr;
    const QAbstractItemModel* model = nullptr;
};

TEST_F(FrozenPanesTest, FrozenRowsAndColumnsStayInPlaceWhileTheRestScrolls) {
    ASSERT_NE(table->frozenRowPane(), nullptr);
    ASSERT_NE(table->frozenColumnPane(), nullptr);
    ASSERT_NE(table->frozenCornerPane(), nullptr);
    const int rowHeight = table->rowHeight(0), columnWidth = table->columnWidth(0);
    // Row 2 is hidden: two rows of height are frozen.
    EXPECT_EQ(table->frozenHeight(), 2 * rowHeight);
    EXPECT_EQ(table->frozenWidth(), 2 * columnWidth);
    const int below = table->frozenHeight() + 1, beside = table->frozenWidth() + 1;

    // To the far end in both directions: the frozen cells are where they were.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(table->verticalScrollBar()->value(), 1000);
    ASSERT_GT(table->horizontalScrollBar()->value(), 500);
    // The corner: A1 (merged with B1) and A3 under it, the hidden row taking no room.
    EXPECT_EQ(seenAt(table, {1, 1}), model->index(0, 0));
    EXPECT_EQ(seenAt(table, {columnWidth + 1, 1}), model->index(0, 0));
    EXPECT_EQ(seenAt(table, {1, rowHeight + 1}), model->index(2, 0));
    // The frozen rows beside the corner show the columns scrolled to, level with the cells
    // below them; the frozen columns show the rows scrolled to.
    const QModelIndex top = seenAt(table, {beside + 5, 1});
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(top.column(), seenAt(table, {beside + 5, below + 5}).column());
    EXPECT_GT(top.column(), 20);
    const QModelIndex left = seenAt(table, {1, below + 5});
    EXPECT_EQ(left.column(), 0);
    EXPECT_EQ(left.row(), seenAt(table, {beside + 5, below + 5}).row());
    EXPECT_GT(left.row(), 250);
    // The panes lie over the cells' area and the row numbers and column letters beside it.
    const QRect area = table->viewport()->geometry();
    EXPECT_EQ(table->frozenRowPane()->geometry(),
              QRect(table->frameWidth(), area.top(), area.right() + 1 - table->frameWidth(),
                    table->frozenHeight()));
    EXPECT_EQ(table->frozenColumnPane()->geometry(),
              QRect(area.left(), table->frameWidth(), table->frozenWidth(),
                    area.bottom() + 1 - table->frameWidth()));
    EXPECT_EQ(table->frozenColumnPane()->horizontalHeader()->sectionViewportPosition(1),
              columnWidth);
    EXPECT_EQ(table->frozenRowPane()->verticalHeader()->sectionViewportPosition(2), rowHeight);

    // Back at the top: B10:C10 is one cell across the freeze, shown in the frozen columns
    // from B; the hidden column E and row 7 take no room.
    table->verticalScrollBar()->setValue(0);
    table->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->columnSpan(9, 1), 2);
    EXPECT_EQ(table->frozenColumnPane()->columnSpan(9, 1), 2);
    const int row10 = table->rowViewportPosition(9);
    EXPECT_EQ(row10, 7 * rowHeight);  // rows 1, 3..6, 8, 9 above it
    EXPECT_EQ(seenAt(table, {columnWidth + 1, row10 + 1}), model->index(9, 1));
    EXPECT_EQ(seenAt(table, {beside + 1, row10 + 1}), model->index(9, 1));
    EXPECT_EQ(seenAt(table, {3 * columnWidth + 1, below}), model->index(3, 3));
    EXPECT_EQ(seenAt(table, {4 * columnWidth + 1, below}), model->index(3, 5));
    EXPECT_EQ(seenAt(table, {1, 4 * rowHeight + 1}), model->index(5, 0));
    EXPECT_EQ(seenAt(table, {1, 5 * rowHeight + 1}), model->index(7, 0));
    // A long text reaches over empty cells up to the freeze line, not across it.
    const auto* delegate = static_cast<const SheetItemDelegate*>(table->itemDelegate());
    int first = -1, last = -1;
    ASSERT_TRUE(delegate->spillColumns(table, model->index(4, 0), &first, &last));
    EXPECT_EQ(last, 1);
    ASSERT_TRUE(delegate->spillColumns(table, model->index(4, 2), &first, &last));
    EXPECT_EQ(first, 2);
    EXPECT_GT(last, 3);
    // The text of E1, in a hidden column of a frozen row, shows in no pane.
    const SheetTableView* views[] = {table, table->frozenRowPane()};
    for (const SheetTableView* pane : views) {
        const auto* paneDelegate = static_cast<const SheetItemDelegate*>(pane->itemDelegate());
        EXPECT_FALSE(paneDelegate->spillColumns(pane, model->index(0, 4), &first, &last));
    }
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(FrozenPanesTest, TheCurrentCellMovedByKeysIsNeverUnderTheFrozenPart) {
    table->setFocus();
    table->setCurrentIndex(model->index(3, 2));
    const int pageRows =
        (table->viewport()->height() - table->frozenHeight()) / table->rowHeight(3);
    int pageDowns = 0;
    const auto check = [&](const char* key) {
        const QModelIndex current = table->currentIndex();
        SCOPED_TRACE(testing::Message()
                     << key << " to " << current.row() << "," << current.column());
        ASSERT_TRUE(current.isValid());
        const QRect cell = table->visualRect(current);
        // The cell the user sees there is the current one, whole on the screen.
        EXPECT_EQ(seenAt(table, cell.center()), current);
        if (current.row() >= 3) {
            EXPECT_GE(cell.top(), table->frozenHeight());
            EXPECT_LE(cell.bottom(), table->viewport()->height());
        }
        if (current.column() >= 2) {
            EXPECT_GE(cell.left(), table->frozenWidth());
            EXPECT_LE(cell.right(), table->viewport()->width());
        }
    };
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_PageDown, 3}, {Qt::Key_Down, 4},  {Qt::Key_Right, 30}, {Qt::Key_PageUp, 1},
        {Qt::Key_Up, 40},      {Qt::Key_Left, 30}, {Qt::Key_Right, 3},  {Qt::Key_Down, 5},
        {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 4}};
    for (const auto& [key, times] : keys) {
        for (int i = 0; i < times; ++i) {
            const int before = table->currentIndex().row();
            QTest::keyClick(table, key);
            if (key == Qt::Key_PageDown) {
                // A page is the part below the frozen rows.
                const int moved = table->currentIndex().row() - before;
                EXPECT_GE(moved, pageRows - 1);
                EXPECT_LE(moved, pageRows + 2);
                ++pageDowns;
            }
            check(QKeySequence(key).toString().toUtf8().constData());
        }
    }
    EXPECT_EQ(pageDowns, 5);
    // Up from the rows that scroll reaches the frozen ones, A1 included.
    table->setCurrentIndex(model->index(3, 0));
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->currentIndex().row(), 2);
    check("up into the frozen rows");
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(FrozenPanesTest, AFrozenCellIsEditedInThePaneThatShowsIt) {
    table->setFocus();
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // A3 (corner) and a cell of row 3 beside it (frozen rows): the editor shows in the pane
    // over the cell, where the user sees it, and the text goes into the cell.
    const QModelIndex beside = seenAt(table, {table->frozenWidth() + 5, table->rowHeight(0) + 1});
    ASSERT_EQ(beside.row(), 2);
    const std::pair<QModelIndex, SheetTableView*> cells[] = {
        {model->index(2, 0), table->frozenCornerPane()}, {beside, table->frozenRowPane()}};
    for (const auto& [cell, pane] : cells) {
        SCOPED_TRACE(testing::Message() << cell.row() << "," << cell.column());
        table->setCurrentIndex(cell);
        QTest::keyClick(table, Qt::Key_Q);
        ASSERT_TRUE(table->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(pane->viewport()->isAncestorOf(editor));
        QTest::keyClicks(editor, "rs");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->isEditing());
        EXPECT_EQ(text(cell.row(), cell.column()), "qrs");
        // The keys are the table's again.
        EXPECT_EQ(QApplication::focusWidget(), table);
    }
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, ARowGrowsToItsWrappedTextUnlessItsHeightWasSetByHand) {
    const std::string words = "Factura de transport pentru piese de schimb si accesorii";
    const auto wrapped = [&](const std::string& ref) { return textCell(ref, words, 1); };
    const std::string path = layoutBook(
        "wrapped.xlsx",
        "<sheetData>" + row(1, {wrapped("A1")}) + "<row r=\"2\" ht=\"30\" customHeight=\"1\">" +
            wrapped("A2") + "</row>" + row(3, {textCell("A3", "scurt", 1)}) +
            "<row r=\"4\" ht=\"15\">" + wrapped("A4") + "</row>" + row(5, {textCell("A5", words)}) +
            row(6, {wrapped("A6")}) + row(7, {numberCell("A7", 12), wrapped("B7")}) +
            "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A6:B6\"/></mergeCells>");
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    const QHeaderView* rows = view.table()->verticalHeader();
    const int standard = rows->defaultSectionSize();
    const QFontMetrics metrics(view.table()->font());
    const QRect a1 = view.table()->visualRect(view.table()->model()->index(0, 0));
    const int needed = metrics
                           .boundingRect(a1.adjusted(SheetItemDelegate::textMargin, 0,
                                                     -SheetItemDelegate::textMargin, 0),
                                         Qt::TextWordWrap, QString::fromStdString(words))
                           .height();
    ASSERT_GE(needed, 3 * metrics.lineSpacing());  // the text takes several lines at its width
    struct Case {
        int row;
        const char* what;
        int height;  // 0: grown to the wrapped text
    };
    const Case cases[] = {
        {0, "wrapped, no height in the file", 0},
        {1, "height set by hand", SpreadsheetView::rowPixels(30)},
        {2, "wrapped, one line", standard},
        {3, "a height the program wrote, not by hand", 0},
        {4, "not wrapped", standard},
        {5, "merged", standard},
        {6, "wrapped beside a number", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.height)
            EXPECT_EQ(rows->sectionSize(c.row), c.height);
        else {
            // Every line shows, and no more than one line's room is left over.
            EXPECT_GE(
                view.table()->visualRect(view.table()->model()->index(c.row, c.row == 6)).height(),
                needed);
            EXPECT_LE(rows->sectionSize(c.row), needed + standard);
        }
    }
    EXPECT_FALSE(view.workbook().rowHeightCustom(0, 0));
    EXPECT_TRUE(view.workbook().rowHeightCustom(0, 1));
    // A row resized by the user keeps the height it was given.
    ASSERT_TRUE(view.resizeRow(0, 25));
    EXPECT_TRUE(view.workbook().rowHeightCustom(0, 0));
    EXPECT_EQ(rows->sectionSize(0), 25);
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, ATextWiderThanItsCellReachesOverTheEmptyCellsBesideIt) {
    const std::string text = "Observatii privind livrarea din depozitul central";
    const std::string path = layoutBook(
        "spill.xlsx",
        "<sheetData>" + row(1, {textCell("A1", text), textCell("D1", "x")}) +
            row(2, {textCell("A2", text), numberCell("B2", 7)}) + row(3, {textCell("A3", text)}) +
            row(4, {numberCell("A4", 123456789012345.0)}) + row(5, {textCell("D5", text, 2)}) +
            row(6, {textCell("B6", text, 3)}) + row(7, {textCell("A7", text, 1)}) +
            row(8, {textCell("A8", text)}) + row(9, {textCell("A9", text, 2)}) +
            row(10, {textCell("A10", text), "<c r=\"B10\" s=\"3\"/>"}) +
            row(11, {textCell("A11", "scurt")}) + row(12, {textCell("E12", text, 2)}) +
            "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"B8:C8\"/></mergeCells>");
    view.load(path);
    view.show();
    QCoreApplication::processEvents();
    const SheetTableView* table = view.table();
    const auto* delegate = static_cast<const SheetItemDelegate*>(table->itemDelegate());
    const int width = QFontMetrics(table->font()).horizontalAdvance(QString::fromStdString(text));
    // The columns the text needs from its own: as many as its width takes, and no more.
    const int columnWidth = table->columnWidth(0);
    const int needed = (width + 2 * SheetItemDelegate::textMargin + columnWidth - 1) / columnWidth;
    ASSERT_GE(needed, 4);
    struct Case {
        int row, column;
        const char* what;
        int first, last;  // -1: stays in its cell
    };
    const Case cases[] = {
        {0, 0, "stops at the next value", 0, 2},
        {1, 0, "a number beside it", -1, -1},
        {2, 0, "as far as it needs", 0, needed - 1},
        {3, 0, "a number never spills", -1, -1},
        {4, 3, "right-aligned, to the left as far as the sheet's edge", 0, 3},
        {5, 1, "centred", -1, -1},
        {6, 0, "wrapped", -1, -1},
        {7, 0, "a merged range beside it", -1, -1},
        {8, 0, "right-aligned at the sheet's edge", -1, -1},
        {9, 0, "over a formatted empty cell", 0, needed - 1},
        {10, 0, "fits its cell", -1, -1},
        {11, 4, "right-aligned over the hidden-free columns before it", 4 - (needed - 1), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int first = -1, last = -1;
        const bool spills =
            delegate->spillColumns(table, table->model()->index(c.row, c.column), &first, &last);
        EXPECT_EQ(spills, c.first >= 0);
        if (spills) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
    // The number shows shorter instead.
    EXPECT_TRUE(painted(view, 3, 0).contains("E+")) << painted(view, 3, 0).toStdString();
    // On the screen the grid lines between a text and the empty cells it reaches over give
    // way to it, also when only an empty cell it covers is painted anew; beside a value the
    // line stays.
    auto* grid = view.table();
    grid->setCurrentIndex(grid->model()->index(10, 6));
    grid->clearSelection();
    const QString base = grid->palette().color(QPalette::Base).name();
    // The pixel of the grid line right of (r, c), with only rect painted if it is given.
    const auto lineAt = [&](int r, int c, bool alone) {
        const QRect cell = grid->visualRect(grid->model()->index(r, c));
        const QPoint line(cell.right() + 1, cell.top() + 1);
        QImage image(grid->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QRect painted =
            alone ? QRect(line, grid->visualRect(grid->model()->index(r, c + 1)).bottomRight())
                  : grid->viewport()->rect();
        grid->viewport()->render(&image, painted.topLeft(), QRegion(painted));
        return image.pixelColor(line).name();
    };
    EXPECT_EQ(lineAt(2, 0, false), base);
    EXPECT_EQ(lineAt(2, 1, false), base);
    EXPECT_EQ(lineAt(2, 1, true), base);  // A3's text, painted with B3 and C3 only
    EXPECT_NE(lineAt(1, 0, false), base);
    EXPECT_NE(lineAt(1, 0, false), QColor(Qt::red).name());
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST(NumberFitTest, WritesANumberShorterAsASpreadsheetDoes) {
    // One unit per character, so that widths count characters.
    const NumberFit::Measure chars = [](std::string_view t) { return static_cast<int>(t.size()); };
    struct Case {
        double value;
        const char* shown;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {110169519684.0, "110169519684", 12, "110169519684"},
        {110169519684.0, "110169519684", 11, "1,1017E+11"},
        {110169519684.0, "110169519684", 9, "1,102E+11"},
        {110169519684.0, "110169519684", 5, "1E+11"},
        {110169519684.0, "110169519684", 3, "###"},
        {8690123456789012.0, "8,69012345678901E15", 18, "8,690123456789E+15"},
        {8690123456789012.0, "8,69012345678901E15", 9, "8,69E+15"},
        {-8690123456789012.0, "-8,69012345678901E15", 10, "-8,69E+15"},
        {1234.5678, "1234,5678", 7, "1234,57"},
        {1234.5678, "1234,5678", 6, "1234,6"},
        {1234.5678, "1234,5678", 4, "1235"},
        {1234.5678, "1234,5678", 3, "###"},
        {1234.5678, "1234,5678", 2, "##"},
        {999999.96, "999999,96", 8, "1000000"},
        {2.5, "2,5", 1, "3"},
        {-2.5, "-2,5", 2, "-3"},
        {-0.000123456, "-0,000123456", 8, "-0,00012"},
        {0.000123456, "0,000123456", 6, "0,0001"},
        {0.000123456, "0,000123456", 5, "1E-04"},
        {0.00005, "5E-5", 4, "5E-5"},
        {0.00005, "0,00005", 5, "5E-05"},
        {0.00005, "5E-5", 3, "###"},
        {1442162136754760.0, "1,44216213675476E15", 11, "1,44216E+15"},
        {0, "0", 1, "0"},
        {0, "0", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFit::general(c.value, c.shown, c.width, chars, ","), c.expected)
            << c.shown << " in " << c.width;

    EXPECT_EQ(NumberFit::formatted("31.12.2023", 10, chars), "31.12.2023");
    EXPECT_EQ(NumberFit::formatted("31.12.2023", 9, chars), "#########");
    EXPECT_EQ(NumberFit::formatted("31.12.2023 13:45:00", 4, chars), "####");
    // Measured in pixels: as many "#" as fit whole.
    const NumberFit::Measure pixels = [](std::string_view t) {
        return 7 * static_cast<int>(t.size());
    };
    EXPECT_EQ(NumberFit::hashes(20, pixels), "##");
    EXPECT_EQ(NumberFit::hashes(6, pixels), "");
}

TEST(SpreadsheetModelTest, ColumnLetters) {
    const std::pair<int, const char*> cases[] = {
        {0, "A"},   {3, "D"},   {15, "P"},   {25, "Z"},    {26, "AA"},
        {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [column, name] : cases)
        EXPECT_EQ(SpreadsheetModel::columnName(column), QString(name)) << column;
}

TEST_F(SpreadsheetViewTest, TypedTextBecomesTextNumberOrFormula) {
    ASSERT_TRUE(view.enterText(0, 0, "2,5"));  // the regional decimal separator
    ASSERT_TRUE(view.enterText(0, 1, "=A1*2"));
    ASSERT_TRUE(view.enterText(0, 3, "FC-000123"));
    ASSERT_TRUE(view.enterText(0, 4, "1E3"));
    EXPECT_EQ(view.workbook().cellKind(0, 0, 0), workbook::CellKind::Number);
    EXPECT_EQ(shown(0, 0), "2,5");
    EXPECT_EQ(view.workbook().cellKind(0, 0, 1), workbook::CellKind::Formula);
    EXPECT_EQ(view.workbook().cellKind(0, 0, 3), workbook::CellKind::Text);
    EXPECT_EQ(shown(0, 3), "FC-000123");
    EXPECT_EQ(shown(0, 4), "1000");
    // The editor starts from the formula, not from its result.
    const auto* model = view.table()->model();
    EXPECT_EQ(model->data(model->index(0, 1), Qt::EditRole).toString(), "=A1*2");
    EXPECT_EQ(model->data(model->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);
    // An empty text clears the cell.
    ASSERT_TRUE(view.enterText(0, 3, ""));
    EXPECT_EQ(view.workbook().cellKind(0, 0, 3), workbook::CellKind::Absent);
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, TypingIntoTheGridGoesThroughTheEditor) {
    view.show();
    view.table()->setCurrentIndex(view.table()->model()->index(1, 0));
    QTest::keyClick(view.table(), Qt::Key_S);  // opens the editor
    auto* editor = view.table()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "n123");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits through a queued call
    EXPECT_EQ(text(1, 0), "sn123");
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, RowsAndColumnsCanBeInsertedDeletedSortedAndCleared) {
    for (int r = 0; r < 3; ++r) {
        ASSERT_TRUE(view.enterText(r, 0, QString::number(3 - r)));
        ASSERT_TRUE(view.enterText(r, 1, QString("r%1").arg(r)));
    }
    ASSERT_TRUE(view.sortRows(0, 2, 0, true));
    EXPECT_EQ(text(0, 0), "1");
    EXPECT_EQ(text(0, 1), "r2");  // whole rows move with their key
    ASSERT_TRUE(view.insertRows(1, 2));
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(3, 0), "2");
    ASSERT_TRUE(view.deleteRows(1, 2));
    EXPECT_EQ(text(1, 0), "2");
    ASSERT_TRUE(view.insertColumns(0, 1));
    EXPECT_EQ(text(0, 1), "1");
    ASSERT_TRUE(view.deleteColumns(0, 1));
    EXPECT_EQ(text(0, 0), "1");
    ASSERT_TRUE(view.clearCells(0, 0, 0, 1));
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(text(1, 0), "2");
    ASSERT_TRUE(view.resizeColumn(2, 120));
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(2), 120);
    ASSERT_TRUE(view.resizeRow(2, 40));
    EXPECT_EQ(view.table()->verticalHeader()->sectionSize(2), 40);
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, CopyAndPasteUseTabSeparatedLines) {
    ASSERT_TRUE(view.pasteText(0, 0, "a\tb\r\n1,5\tc\n"));
    EXPECT_EQ(text(0, 1), "b");
    EXPECT_EQ(text(1, 0), "1,5");
    EXPECT_EQ(view.workbook().cellKind(0, 1, 0), workbook::CellKind::Number);
    auto* table = view.table();
    table->selectionModel()->select(
        QItemSelection(table->model()->index(0, 0), table->model()->index(1, 1)),
        QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(view.selectedText(), "a\tb\n1,5\tc\n");
}

TEST_F(SpreadsheetViewTest, LoadShowsVisibleSheetsAndTheActiveOne) {
    view.load(twoSheetFile());
    EXPECT_EQ(tabTexts(), (QStringList{"Date", "Corvane"}));
    EXPECT_EQ(view.activeSheet(), 2);
    EXPECT_EQ(view.tabBar()->currentIndex(), 1);
    EXPECT_EQ(shown(1, 0), "FC-1");
    // 20.71 characters of the view's digits, and the default width with the margins.
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(0),
              SpreadsheetView::columnPixels(20.7109375, view.digitWidth()));
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(1),
              SpreadsheetView::columnPixels(8.43, view.digitWidth()) + 5);
    // Switching tabs changes the active sheet.
    view.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(view.activeSheet(), 0);
    EXPECT_EQ(view.workbook().activeSheet(), 0);
    EXPECT_EQ(shown(0, 0), "first");
}

TEST_F(SpreadsheetViewTest, FailedLoadKeepsTheShownWorkbookAndItsProtection) {
    view.load(twoSheetFile());
    view.protectSheet(view.activeSheet());
    const std::string damaged = test::tempPath("damaged.xlsx");
    std::ofstream(damaged) << "PK\x03\x04 this is no zip archive";
    for (const std::string& path : {damaged, test::tempPath("missing.xlsx")}) {
        EXPECT_THROW(view.load(path), Error) << path;
        EXPECT_EQ(tabTexts(), (QStringList{"Date", "Corvane"}));
        EXPECT_EQ(view.activeSheet(), 2);
        EXPECT_TRUE(view.isSheetProtected(2));
        EXPECT_EQ(shown(1, 0), "FC-1");
    }
    EXPECT_FALSE(view.enterText(1, 0, "x"));
}

TEST_F(SpreadsheetViewTest, ProtectedSheetRefusesChangesWithTheMessage) {
    view.load(twoSheetFile());
    view.protectSheet(view.activeSheet());
    const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
        {"type", [&] { return view.enterText(1, 0, "x"); }},
        {"type into empty", [&] { return view.enterText(40, 7, "x"); }},
        {"clear", [&] { return view.clearCells(0, 0, 1, 0); }},
        {"paste", [&] { return view.pasteText(0, 0, "p\tq"); }},
        {"insert rows", [&] { return view.insertRows(0, 1); }},
        {"delete rows", [&] { return view.deleteRows(0, 1); }},
        {"insert columns", [&] { return view.insertColumns(0, 1); }},
        {"delete columns", [&] { return view.deleteColumns(0, 1); }},
        {"resize column", [&] { return view.resizeColumn(0, 30); }},
        {"resize row", [&] { return view.resizeRow(0, 30); }},
        {"sort", [&] { return view.sortRows(0, 1, 0, false); }},
    };
    for (const auto& [what, change] : changes) {
        errors.clear();
        EXPECT_FALSE(change()) << what;
        EXPECT_EQ(errors.texts(), QStringList{kProtected}) << what;
    }
    EXPECT_EQ(text(0, 0), "Nr");
    EXPECT_EQ(text(1, 0), "FC-1");
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(0),
              SpreadsheetView::columnPixels(20.7109375, view.digitWidth()));
    EXPECT_EQ(view.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // The unlocked cell stays editable; selecting and copying stay possible.
    errors.clear();
    EXPECT_TRUE(view.enterText(1, 1, "SN2"));
    EXPECT_EQ(text(1, 1), "SN2");
    auto* table = view.table();
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(view.selectedText(), "FC-1\n");

    // Another sheet of the same workbook stays editable.
    view.setActiveSheet(0);
    EXPECT_TRUE(view.enterText(0, 0, "changed"));
    EXPECT_TRUE(view.insertRows(0, 1));
    EXPECT_EQ(view.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetViewTest, KeyPressOnALockedCellShowsTheMessageAndOpensNoEditor) {
    view.load(twoSheetFile());
    view.protectSheet(view.activeSheet());
    view.show();
    view.table()->setCurrentIndex(view.table()->model()->index(1, 0));
    QTest::keyClicks(view.table(), "Z");
    EXPECT_EQ(errors.texts(), QStringList{kProtected});
    EXPECT_FALSE(view.table()->isEditing());
    errors.clear();
    QTest::keyClick(view.table(), Qt::Key_Delete);
    EXPECT_EQ(errors.texts(), QStringList{kProtected});
    EXPECT_EQ(text(1, 0), "FC-1");
    // Moving around is no change and says nothing.
    errors.clear();
    QTest::keyClick(view.table(), Qt::Key_Down);
    QTest::keyClick(view.table(), Qt::Key_PageDown);
    EXPECT_TRUE(errors.texts().isEmpty());
}

// The view between two other controls of a window, as in the import window.
class SpreadsheetKeyboardTest : public SpreadsheetViewTest {
  protected:
    void SetUp() override {
        SpreadsheetViewTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        before = new QPushButton("before", &window);
        sheet = new SpreadsheetView(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(sheet);
        layout->addWidget(after);
        sheet->setRegionalSettings(romanian());
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    QModelIndex cell(int r, int c) const { return sheet->table()->model()->index(r, c); }

    QWidget window;
    QPushButton* before = nullptr;
    SpreadsheetView* sheet = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(SpreadsheetKeyboardTest, TabLeavesTheSheetArrowsMoveTheCurrentCell) {
    sheet->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), sheet->table());
    EXPECT_EQ(sheet->table()->currentIndex(), cell(0, 0));
    // Shift+Tab at A1 goes back to the control before, not round to the sheet's last cell.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(sheet->table()->currentIndex(), cell(0, 0));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->table());
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(sheet->table()->currentIndex(), cell(1, 1));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(sheet->table()->currentIndex(), cell(1, 1));
    key(Qt::Key_Backtab, Qt::ShiftModifier);  // Shift+Tab as the window system sends it
    EXPECT_EQ(QApplication::focusWidget(), sheet->table());
    // The tabs take no focus of their own: Tab goes from the cells straight on.
    EXPECT_EQ(sheet->tabBar()->focusPolicy(), Qt::NoFocus);

    // A cell being edited takes its text, then Tab goes on to the next control.
    QTest::keyClick(sheet->table(), Qt::Key_A);  // opens the editor
    ASSERT_TRUE(sheet->table()->isEditing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    key(Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->table()->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(sheet->workbook().cellText(0, 1, 1, sheet->regionalSettings()), "ab");
    EXPECT_EQ(sheet->table()->currentIndex(), cell(1, 1));
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(SpreadsheetKeyboardTest, CtrlTabAndCtrlPageKeysChooseTheSheet) {
    sheet->load(twoSheetFile());  // visible: Date (0) and Corvane (2, active); 1 is hidden
    sheet->protectSheet(sheet->activeSheet());
    sheet->setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int sheet;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {Qt::Key_Tab, ctrl, 0},            // round the end
        {Qt::Key_Tab, ctrl, 2},            // past the hidden sheet
        {Qt::Key_PageDown, ctrl, 2},       // stops at the last
        {Qt::Key_PageUp, ctrl, 0},         //
        {Qt::Key_PageUp, ctrl, 0},         // stops at the first
        {Qt::Key_Tab, ctrlShift, 2},       // round the start
        {Qt::Key_Backtab, ctrlShift, 0},   // Ctrl+Shift+Tab as the window system sends it
        {Qt::Key_PageDown, ctrlShift, 0},  // not a sheet key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
        key(c.key, c.modifiers);
        EXPECT_EQ(sheet->activeSheet(), c.sheet);
        EXPECT_EQ(QApplication::focusWidget(), sheet->table());
    }
    // Changing sheets changes nothing on the protected one.
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST(LocaleSettingsTest, QtFormatsBecomeRegionalPatterns) {
    const std::pair<const char*, const char*> cases[] = {
        {"dd.MM.yyyy", "dd.MM.yyyy"},  {"HH:mm:ss t", "HH:mm:ss"}, {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss tttt", "HH:mm:ss"}, {"HH 'h' mm", "HH h mm"},   {"M/d/yy", "M/d/yy"},
    };
    for (const auto& [qt, expected] : cases) EXPECT_EQ(ui::regionalPattern(qt), expected) << qt;
}

TEST(LocaleSettingsTest, RomanianLocale) {
    const RegionalSettings rs =
        ui::regionalSettingsFromLocale(QLocale(QLocale::Romanian, QLocale::Romania));
    EXPECT_EQ(rs.decimalSeparator, ",");
    EXPECT_EQ(rs.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(rs.longTimeFormat, "HH:mm:ss");
}

TEST(LocaleSettingsTest, AShortDateFormatWithNamesKeepsTheNumericDefault) {
    // The C locale writes "d MMM yyyy"; dates would come out as "2 011 2024".
    EXPECT_EQ(ui::regionalSettingsFromLocale(QLocale::c()).shortDateFormat,
              RegionalSettings().shortDateFormat);
}

}  // namespace
