// The register grid's everyday features: filter drop-down messages and search, header layout
// and tooltips, best fit, the header menu and column chooser, the find panel, incremental search,
// the focused cell, the footer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "controls/grid/Grid.h"
#include "controls/grid/GridColumnChooser.h"
#include "controls/grid/GridFilterBar.h"
#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridFilterValueModel.h"
#include "controls/grid/GridFindPanel.h"
#include "controls/grid/GridFooter.h"
#include "controls/grid/GridGroupByBox.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridNavigator.h"
#include "controls/grid/GridTableView.h"
#include "tests/support/GridFixture.h"
#include "tests/support/GridWidgetTest.h"
#include "tests/support/QtApp.h"

using namespace vantrel;
using namespace vantrel::grid;
using namespace vantrel::test;

namespace {

class GridFeaturesTest : public GridWidgetTest {
  protected:
    void SetUp() override { showGrid(); }

    std::vector<std::string> serials() const {
        std::vector<std::string> out;
        for (int p = 0; p < view->rows().rowCount(); ++p)
            out.push_back(view->cellText(view->rows().rowAt(p), Serial).toStdString());
        return out;
    }
    std::string currentSerial() const {
        return view->currentRecord() < 0
                   ? "(none)"
                   : view->cellText(view->currentRecord(), Serial).toStdString();
    }
    QColor pixel(QWidget* w, QPoint p) const {
        QImage img = grid->grab().toImage();
        return img.pixelColor(w->mapTo(grid.get(), p));
    }
    // Whether any pixel of a cell of the current page has the colour.
    bool cellHasColour(int displayIndex, int column, QColor colour) const {
        QWidget* vp = view->viewport();
        const int x = view->cellsLeft() + view->header()->sectionViewportPosition(column);
        const int y = (displayIndex - view->verticalScrollBar()->value()) * view->rowHeight();
        QImage img = grid->grab().toImage();
        for (int dy = 2; dy < view->rowHeight() - 2; ++dy)
            for (int dx = 2; dx < view->header()->sectionSize(column) - 2; ++dx)
                if (img.pixelColor(vp->mapTo(grid.get(), QPoint(x + dx, y + dy))) == colour)
                    return true;
        return false;
    }
    QAction* action(QMenu* menu, const char* name) const {
        QAction* a = menu->findChild<QAction*>(name);
        EXPECT_TRUE(a) << name;
        return a;
    }
};

const QColor kIncSearch(0xFE, 0xD5, 0x47);

}  // namespace

TEST_F(GridFeaturesTest, FilterDropDownRefusesAConditionThatDoesNotReadAndSearchesItsValues) {
    view->setResult(fiveRows());
    // A date that does not exist: a message, and nothing applied.
    view->openFilterPopup(Data);
    GridFilterPopup* popup = view->filterPopup();
    popup->conditionEdit()->setText("< 31.02.2024");
    EXPECT_TRUE(popup->conditionMessage()->isVisibleTo(popup));
    EXPECT_EQ(popup->conditionMessage()->text(),
              "\"31.02.2024\" is not a date in the form dd.MM.yyyy");
    popup->accept();
    ASSERT_TRUE(view->filterPopup());  // still open
    EXPECT_TRUE(view->rows().filters().empty());
    // As shown, it is taken; a range is picked from the calendars.
    popup->conditionEdit()->setText("< 02.01.2024");
    EXPECT_FALSE(popup->conditionMessage()->isVisibleTo(popup));
    popup->accept();
    QApplication::processEvents();
    EXPECT_EQ(serials(), (std::vector<std::string>{"S3", "S4"}));
    view->openFilterPopup(Data);
    popup = view->filterPopup();
    ASSERT_TRUE(popup->rangeFrom());
    popup->rangeFrom()->setDate(QDate(2024, 1, 2));
    popup->rangeTo()->setDate(QDate(2024, 1, 1));
    popup->useRange();
    EXPECT_EQ(popup->conditionEdit()->text(), "between 01.01.2024 and 02.01.2024");
    popup->accept();
    QApplication::processEvents();
    EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S3", "S5"}));
    EXPECT_EQ(grid->filterBar()->text(), "data between 01.01.2024 and 02.01.2024");
    view->clearFilters();

    // (NonBlanks): every value, no blank, without listing them.
    view->openFilterPopup(Articol);
    popup = view->filterPopup();
    GridFilterValueModel* m = popup->valueModel();
    m->setChecked(GridFilterValueModel::kBlanks, false);
    EXPECT_EQ(m->data(m->index(2), Qt::CheckStateRole).toInt(), Qt::Checked);  // (NonBlanks)
    popup->accept();
    QApplication::processEvents();
    EXPECT_TRUE(view->rows().filters().at(Articol).nonBlanks);
    EXPECT_TRUE(view->rows().filters().at(Articol).values.empty());
    EXPECT_EQ(grid->filterBar()->text(), "articol is not blank");
    EXPECT_EQ(view->rows().rowCount(), 4);

    // The search narrows the list; OK keeps the values found.
    view->openFilterPopup(Serial);
    popup = view->filterPopup();
    m = popup->valueModel();
    QTest::keyClicks(popup->searchEdit(), "s2");
    ASSERT_EQ(m->rowCount(), 2);  // (All) and S2
    EXPECT_EQ(m->data(m->index(1), Qt::DisplayRole).toString(), "S2");
    popup->accept();
    QApplication::processEvents();
    EXPECT_EQ(serials(), (std::vector<std::string>{"S2"}));
}

TEST_F(GridFeaturesTest, SortArrowAndFilterButtonNeverTouchAndCutCaptionsAndCellsShowTooltips) {
    view->setResult(fiveRows());
    GridHeader* h = view->header();
    view->sortByColumnClick(Articol, false);
    ColumnFilter f;
    f.condition = "a";
    view->setColumnFilter(Articol, f);
    for (int width : {40, 64, 120, 300}) {
        view->setColumnWidth(Articol, width);
        const QRect rect(h->sectionViewportPosition(Articol), 0, width, h->height());
        const GridHeader::SectionLayout l = h->sectionLayout(rect, Articol);
        ASSERT_TRUE(l.button.isValid()) << width;
        if (l.arrow.isValid()) {
            EXPECT_GE(l.button.left() - l.arrow.right(), 5) << width;
        }
        EXPECT_LT(l.text.right(), l.arrow.isValid() ? l.arrow.left() : l.button.left()) << width;
    }

    // A caption cut short shows whole in a tooltip; one that fits shows none.
    auto tooltipAt = [&](QWidget* w, QPoint p) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, p, w->mapToGlobal(p));
        QApplication::sendEvent(w, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    view->setColumnWidth(Qty, 16);
    const QPoint qtyHeader(h->sectionViewportPosition(Qty) + 5, h->height() / 2);
    EXPECT_EQ(tooltipAt(h->viewport(), qtyHeader), "qty");
    view->setColumnWidth(Qty, 200);
    EXPECT_EQ(tooltipAt(h->viewport(), qtyHeader), "");
    // Cells: the whole text when it does not fit.
    view->setColumnWidth(Data, 30);
    ASSERT_EQ(serials(), (std::vector<std::string>{"S2", "S5"}));
    const QPoint cell(view->cellsLeft() + h->sectionViewportPosition(Data) + 5,
                      view->rowHeight() * 3 / 2);
    EXPECT_EQ(tooltipAt(view->viewport(), cell), "02.01.2024");
    view->setColumnWidth(Data, 200);
    EXPECT_EQ(tooltipAt(view->viewport(), cell), "");
}

TEST_F(GridFeaturesTest, BestFitTakesTheWidestTextOfAllRowsAndTheHeader) {
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"S" + std::to_string(i), "a", "1"});
    rows[250][1] = "a much longer article name far below the visible rows";
    rows[120][1] = "Ștefan și Șerban";  // measured exactly, not from the ASCII table
    view->setResult(makeResult({{"serial_no", pg::oid::Varchar, 54},
                                {"articol", pg::oid::Varchar, 54},
                                {"qty", pg::oid::Int4}},
                               rows));
    const QFontMetrics fm(view->contentFont());
    const int widest = fm.horizontalAdvance(QString::fromUtf8(*rows[250][1]));
    EXPECT_EQ(view->bestFitWidth(Articol), widest + 8);
    // A column of short values is as wide as its header needs.
    EXPECT_EQ(view->bestFitWidth(Qty), view->header()->captionWidth(Qty));
    // Filtered out, the long value no longer counts.
    ColumnFilter f;
    f.condition = "<> a much longer article name far below the visible rows";
    view->setColumnFilter(Articol, f);
    EXPECT_EQ(view->bestFitWidth(Articol),
              std::max(fm.horizontalAdvance(QString::fromUtf8("Ștefan și Șerban")) + 8,
                       view->header()->captionWidth(Articol)));
    view->clearFilters();

    // A double click on the header's edge fits the column.
    GridHeader* h = view->header();
    const QPoint edge(h->sectionViewportPosition(Articol) + h->sectionSize(Articol) - 1,
                      h->height() / 2);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, edge);
    EXPECT_EQ(view->columnWidth(Articol), widest + 8);
    view->setColumnWidth(Articol, 50);
    view->setColumnWidth(Serial, 20);
    view->bestFitAll();
    EXPECT_EQ(view->columnWidth(Articol), widest + 8);
    EXPECT_EQ(view->columnWidth(Serial), view->bestFitWidth(Serial));
}

TEST_F(GridFeaturesTest, HeaderMenuSortsGroupsFitsHidesAndClears) {
    view->setResult(fiveRows());
    auto run = [&](int column, const char* name) {
        QMenu* menu = view->menus().headerMenu(column);
        QAction* a = action(menu, name);
        if (a && a->isEnabled()) a->trigger();
        const bool enabled = a && a->isEnabled();
        menu->close();
        QApplication::processEvents();
        return enabled;
    };
    EXPECT_FALSE(run(Qty, "clearSorting"));  // not sorted yet
    run(Qty, "sortDescending");
    EXPECT_EQ(serials(), (std::vector<std::string>{"S3", "S1", "S2", "S4", "S5"}));
    run(Qty, "sortAscending");
    EXPECT_EQ(serials().front(), "S5");
    EXPECT_TRUE(run(Qty, "clearSorting"));
    EXPECT_TRUE(view->rows().sortLevels().empty());

    run(Articol, "groupBy");
    EXPECT_EQ(view->rows().groupLevels(), (std::vector<SortLevel>{{Articol, false}}));
    EXPECT_FALSE(view->isColumnVisible(Articol));
    EXPECT_EQ(view->rows().displayCount(), 3);
    run(-1, "expandAll");
    EXPECT_EQ(view->rows().displayCount(), 8);
    run(-1, "collapseAll");
    EXPECT_EQ(view->rows().displayCount(), 3);
    run(Articol, "ungroup");
    EXPECT_TRUE(view->rows().groupLevels().empty());
    EXPECT_TRUE(view->isColumnVisible(Articol));

    ASSERT_TRUE(view->isGroupByBoxVisible());
    run(-1, "groupByBox");
    EXPECT_FALSE(grid->groupByBox()->isVisible());
    run(-1, "groupByBox");
    EXPECT_TRUE(grid->groupByBox()->isVisible());

    view->setColumnWidth(Qty, 200);
    run(Qty, "bestFit");
    EXPECT_EQ(view->columnWidth(Qty), view->bestFitWidth(Qty));

    ColumnFilter f;
    f.condition = "> 9";
    view->setColumnFilter(Qty, f);
    EXPECT_FALSE(run(Articol, "clearFilter"));
    EXPECT_TRUE(run(Qty, "clearFilter"));
    EXPECT_TRUE(view->rows().filters().empty());

    // Remove a column; the column chooser lists it and brings it back, by Enter or dropped
    // onto the headers where it lands.
    run(Qty, "removeColumn");
    EXPECT_FALSE(view->isColumnVisible(Qty));
    run(-1, "columnChooser");
    GridColumnChooser* chooser = view->columnChooser();
    ASSERT_TRUE(chooser->isVisible());
    ASSERT_EQ(chooser->count(), 1);
    EXPECT_EQ(chooser->item(0)->text(), "qty");
    chooser->setCurrentRow(0);
    QTest::keyClick(chooser, Qt::Key_Return);
    EXPECT_TRUE(view->isColumnVisible(Qty));
    EXPECT_EQ(chooser->count(), 0);
    view->setColumnHidden(Flag, true);
    emit view->header()->columnDropped(Flag, 0);  // as a drop before the first header does
    EXPECT_EQ(view->visibleColumns(),
              (std::vector<int>{Flag, Serial, Articol, Qty, Data, Missing}));
    // The last column shown stays.
    for (int c : {Flag, Serial, Articol, Qty, Data}) view->setColumnHidden(c, true);
    EXPECT_FALSE(run(Missing, "removeColumn"));
    EXPECT_EQ(view->visibleColumns(), (std::vector<int>{Missing}));
}

TEST_F(GridFeaturesTest, FindPanelHighlightsEveryMatchAndMovesThroughThem) {
    std::vector<std::vector<Cell>> rows = {{"AB-1", "x", "1"},
                                           {"ab-2", "mab", "2"},
                                           {"c-3", "y", "3"},
                                           {"d-4", "ȘAB", "4"},
                                           {"e-5", "z", "5"}};
    view->setResult(makeResult({{"serial_no", pg::oid::Varchar, 54},
                                {"articol", pg::oid::Varchar, 54},
                                {"qty", pg::oid::Int4}},
                               rows));
    view->setFocus();
    const QRect before = view->geometry();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    GridFindPanel* panel = grid->findPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->edit()->hasFocus());

    QTest::keyClicks(panel->edit(), "ab");
    EXPECT_EQ(currentSerial(), "AB-1");  // the first match
    QApplication::processEvents();       // the matches are counted after the first is shown
    EXPECT_EQ(view->findMatchCount(), 3);
    EXPECT_EQ(panel->statusText(), "1 of 3 matches");
    // Every match is highlighted, in any letter case.
    EXPECT_TRUE(cellHasColour(0, Serial, kIncSearch));
    EXPECT_TRUE(cellHasColour(1, Serial, kIncSearch));
    EXPECT_TRUE(cellHasColour(1, Articol, kIncSearch));
    EXPECT_TRUE(cellHasColour(3, Articol, kIncSearch));
    EXPECT_FALSE(cellHasColour(2, Serial, kIncSearch));

    QTest::keyClick(panel->edit(), Qt::Key_Return);
    EXPECT_EQ(currentSerial(), "ab-2");
    QTest::keyClick(panel->edit(), Qt::Key_F3);
    EXPECT_EQ(currentSerial(), "d-4");
    EXPECT_EQ(view->focusedColumn(), Articol);  // the cell that matched
    EXPECT_EQ(panel->statusText(), "3 of 3 matches");
    QTest::keyClick(panel->edit(), Qt::Key_F3);
    EXPECT_EQ(currentSerial(), "AB-1");  // round past the end
    QTest::keyClick(panel->edit(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(currentSerial(), "d-4");
    // Only visible columns are searched.
    view->setColumnHidden(Articol, true);
    QApplication::processEvents();
    EXPECT_EQ(view->findMatchCount(), 2);
    view->setColumnHidden(Articol, false);

    QTest::keyClicks(panel->edit(), "zz");
    QApplication::processEvents();
    EXPECT_EQ(panel->statusText(), "No matches");
    QTest::keyClick(panel->edit(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(view->findText().isEmpty());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->geometry(), before);  // the layout as it was
    EXPECT_FALSE(cellHasColour(1, Serial, kIncSearch));
}

TEST_F(GridFeaturesTest, TypingSearchesTheFocusedColumnIncrementally) {
    view->setResult(fiveRows());
    view->setFocus();
    view->setFocusedColumn(Articol);
    QTest::keyClicks(view, "b");
    EXPECT_EQ(currentSerial(), "S1");
    EXPECT_EQ(view->incrementalText(), "b");
    EXPECT_TRUE(cellHasColour(0, Articol, kIncSearch));
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);  // the next value starting so
    EXPECT_EQ(currentSerial(), "S3");
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(view->incrementalText(), "");
    QTest::keyClicks(view, "a");
    EXPECT_EQ(currentSerial(), "S5");  // from the current row on, round past the end
    QTest::keyClicks(view, "q");       // no value starts "aq": the text stays
    EXPECT_EQ(view->incrementalText(), "a");
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->incrementalText(), "");
    // Numbers and dates as shown.
    view->setFocusedColumn(Data);
    QTest::keyClicks(view, "31.12");
    EXPECT_EQ(currentSerial(), "S4");
}

TEST_F(GridFeaturesTest, LeftAndRightMoveTheFocusedCellWhichCtrlCCopies) {
    view->setResult(fiveRows());
    view->setFocus();
    EXPECT_EQ(view->focusedColumn(), Serial);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->focusedColumn(), Serial);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->focusedColumn(), Qty);
    view->setCurrentRecord(2);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "100");
    // Far to the right, the view scrolls to the cell.
    grid->resize(300, 300);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->focusedColumn(), Missing);
    const int x = view->header()->sectionViewportPosition(Missing);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + view->columnWidth(Missing), view->viewport()->width() - view->cellsLeft());
    // A click picks the cell.
    const QPoint at(view->cellsLeft() + view->header()->sectionViewportPosition(Data) + 3,
                    view->rowHeight() / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->focusedColumn(), Data);
}

TEST_F(GridFeaturesTest, FooterCountsTheRowsAndTheSelection) {
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 1234; ++i) rows.push_back({"S" + std::to_string(i), i % 2 ? "A" : "B"});
    view->setResult(
        makeResult({{"serial_no", pg::oid::Varchar, 54}, {"articol", pg::oid::Varchar, 54}}, rows));
    GridFooter* footer = view->footer();
    ASSERT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->cellText(Serial), "1.234 rows");
    EXPECT_EQ(footer->cellText(Articol), "");
    EXPECT_EQ(pixel(footer, QPoint(footer->width() - 30, footer->height() / 2)),
              QColor(0xFF, 0xFF, 0xE1));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(footer->cellText(Articol), "3 selected");
    ColumnFilter f;
    f.condition = "= A";
    view->setColumnFilter(Articol, f);
    EXPECT_EQ(footer->cellText(Serial), "617 rows");
    // Grouped, the group rows keep their counts.
    view->clearFilters();
    view->groupByColumn(Articol);
    EXPECT_EQ(view->groupRowText(0), "articol : A (617)");
    EXPECT_EQ(footer->cellText(Serial), "1.234 rows");
    // The footer can be switched off and the rows take its place.
    const int height = view->viewport()->height();
    view->setFooterVisible(false);
    EXPECT_FALSE(footer->isVisible());
    EXPECT_GT(view->viewport()->height(), height);
}

TEST_F(GridFeaturesTest, AnEmptyGridShowsWhenItHasTheFocus) {
    // Before the first search there are no rows; Tab still brings the focus here, and a
    // keyboard user must see it arrive.
    ASSERT_EQ(view->rows().displayCount(), 0);
    auto shown = [&] {
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    };
    grid->groupByBox()->setFocus();
    const QImage unfocused = shown();
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    const QImage focused = shown();
    EXPECT_NE(focused, unfocused);
    grid->groupByBox()->setFocus();
    EXPECT_EQ(shown(), unfocused);  // and the mark goes when the focus leaves
}
