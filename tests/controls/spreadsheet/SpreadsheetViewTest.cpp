#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "common/Error.h"
#include "common/ui/ErrorBox.h"
#include "controls/spreadsheet/LocaleSettings.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetModel.h"
#include "controls/spreadsheet/SpreadsheetView.h"
#include "tests/import/TestApp.h"
#include "tests/import/XlsxFixture.h"

using namespace vantrel;
using namespace vantrel::spreadsheet;
using vantrel::test::numberCell;
using vantrel::test::row;
using vantrel::test::textCell;

namespace {

const QString& kProtected = test::kProtectedMessage;

RegionalSettings romanian() { return test::romanianSettings(); }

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
        test::XlsxSheet third{"Corvane",
                              {row(1, {textCell("A1", "Nr"), textCell("B1", "Serial")}),
                               row(2, {textCell("A2", "FC-1"), textCell("B2", "SN1", 2)})},
                              "",
                              "<cols><col min=\"1\" max=\"1\" width=\"20.7109375\" customWidth=\"1\"/></cols>"};
        const std::string path = test::tempPath("two-sheets.xlsx");
        test::writeXlsx(path, {first, hidden, third}, "activeTab=\"2\"");
        return path;
    }

    QApplication& app = test::testApp();
    SpreadsheetView view;
    ui::ErrorRecorder errors;
};

TEST_F(SpreadsheetViewTest, StartsWithOneEmptySheetNamedSheet1) {
    EXPECT_EQ(tabTexts(), QStringList{"Sheet1"});
    EXPECT_EQ(view.workbook().sheetCount(), 1);
    EXPECT_EQ(view.workbook().rowCount(0), 0);
    EXPECT_FALSE(view.isSheetProtected(0));
    const auto* model = view.table()->model();
    EXPECT_EQ(model->rowCount(), SpreadsheetModel::maxRows);
    EXPECT_EQ(model->columnCount(), SpreadsheetModel::maxColumns);
    EXPECT_EQ(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(model->headerData(SpreadsheetModel::maxRows - 1, Qt::Vertical, Qt::DisplayRole)
                  .toString(),
              "1048576");
}

TEST(SpreadsheetModelTest, ColumnLetters) {
    const std::pair<int, const char*> cases[] = {
        {0, "A"}, {3, "D"}, {15, "P"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"},
        {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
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
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(0), 145);  // 20.71 characters
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(1), 64);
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
    EXPECT_EQ(view.table()->horizontalHeader()->sectionSize(0), 145);
    EXPECT_EQ(view.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // The unlocked cell stays editable; selecting and copying stay possible.
    errors.clear();
    EXPECT_TRUE(view.enterText(1, 1, "SN2"));
    EXPECT_EQ(text(1, 1), "SN2");
    auto* table = view.table();
    table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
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

TEST(LocaleSettingsTest, QtFormatsBecomeRegionalPatterns) {
    const std::pair<const char*, const char*> cases[] = {
        {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"HH 'h' mm", "HH h mm"},
        {"M/d/yy", "M/d/yy"},
    };
    for (const auto& [qt, expected] : cases) EXPECT_EQ(regionalPattern(qt), expected) << qt;
}

TEST(LocaleSettingsTest, RomanianLocale) {
    const RegionalSettings rs = regionalSettingsFromLocale(QLocale(QLocale::Romanian, QLocale::Romania));
    EXPECT_EQ(rs.decimalSeparator, ",");
    EXPECT_EQ(rs.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(rs.longTimeFormat, "HH:mm:ss");
}

TEST(LocaleSettingsTest, AShortDateFormatWithNamesKeepsTheNumericDefault) {
    // The C locale writes "d MMM yyyy"; dates would come out as "2 011 2024".
    EXPECT_EQ(regionalSettingsFromLocale(QLocale::c()).shortDateFormat, RegionalSettings().shortDateFormat);
}

}  // namespace
