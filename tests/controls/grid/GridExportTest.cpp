// Exports of the grid's rows to .xlsx and CSV: what is written, read back by our reader and by
// openpyxl, and that a cancelled or failed export leaves no file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>

#include "common/Error.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridTableView.h"
#include "serial/workbook/Workbook.h"
#include "tests/support/GridFixture.h"
#include "tests/support/QtApp.h"

using namespace vantrel;
using namespace vantrel::grid;
using namespace vantrel::test;

namespace {

enum ExportCol { XSn, XArt, XDay, XAt, XQty, XPrice, XOk, XClock };

// Rows of every kind an export writes differently, with the texts that need quoting in CSV.
pg::Result exportRows() {
    return makeResult(
        {{"serial_no", pg::oid::Varchar, 54},
         {"articol", pg::oid::Varchar, 54},
         {"data_doc", pg::oid::Date},
         {"moment", pg::oid::Timestamp},
         {"qty", pg::oid::Int4},
         {"price", pg::oid::Numeric},
         {"ok", pg::oid::Bool},
         {"clock", pg::oid::Time}},
        {{"000123456789", "ART;1", "2024-01-31", "2024-01-31 08:30:00", "12", "1.5", "t",
          "08:30:15"},
         {"SN2", "say \"hi\"", "1899-12-31", "2024-02-01 00:00:00", "-3", "2", "f", "23:00:00"},
         {"SN3", "two\nlines", std::nullopt, std::nullopt, std::nullopt, "1234567.25", std::nullopt,
          std::nullopt},
         {"SN4", "Ștefan", "2023-06-15", "2023-06-15 12:00:00", "7", "0.125", "t", "00:00:00"}});
}

class GridExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        grid = std::make_unique<Grid>();
        view = grid->view();
        for (const char* name :
             {"serial_no", "articol", "data_doc", "moment", "qty", "price", "ok", "clock"})
            view->addColumn(std::string("grid") + name, name);
        view->setRegionalSettings(romanian());
        view->setResult(exportRows());
        ASSERT_TRUE(dir.isValid());
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // The files in the folder, hidden ones too.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    std::vector<ExportColumn> allColumns() const {
        std::vector<ExportColumn> out;
        for (int c : view->visibleColumns()) out.push_back({c, view->column(c).fieldName, 12});
        return out;
    }

    std::unique_ptr<Grid> grid;
    GridTableView* view = nullptr;
    QAction* action(QMenu* menu, const char* name) const {
        QAction* a = menu->findChild<QAction*>(name);
        EXPECT_TRUE(a) << name;
        return a;
    }

    QTemporaryDir dir{folderTemplate()};

  private:
    // Python reads the files too. A Windows build runs under Wine and its Python is the
    // host's: the files go under the current folder, on Wine's drive Z:, whose paths are the
    // host's own behind "Z:" (see hostPath).
    static QString folderTemplate() {
        const QString here = QDir::currentPath();
        return here.startsWith("Z:", Qt::CaseInsensitive) ? here + "/grid_export_test-XXXXXX"
                                                          : QString();
    }
};

// A Python 3 with openpyxl: the system's first.
QString python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
// Whether Python can be run and waited for. Under Wine the host's programs start detached:
// the checks with Python are then left out, saying so.
bool pythonWaits() {
    static const bool waits = [] {
        QProcess py;
        py.start(python(), {"-c", "print('ok')"});
        return py.waitForFinished(60000) && py.exitCode() == 0 &&
               py.readAllStandardOutput().trimmed() == "ok";
    }();
    return waits;
}
// A file's path as the host's Python finds it.
QString hostPath(const QString& path) {
    return path.startsWith("Z:", Qt::CaseInsensitive) ? path.mid(2) : path;
}

}  // namespace

TEST_F(GridExportTest, XlsxHoldsTheRowsAsShownAndReadsBackInOurReaderAndOpenpyxl) {
    // As shown: filtered, sorted, a column moved and one taken out.
    ColumnFilter f;
    f.condition = "<> SN2";
    view->setColumnFilter(XSn, f);
    view->setSortLevels({{XDay, true}});
    view->moveColumn(view->header()->visualIndex(XQty), 0);
    view->setColumnHidden(XClock, true);
    view->setColumnWidth(XArt, 150);
    const std::string file = path("rows.xlsx");
    view->exportToXlsx(QString::fromStdString(file));
    EXPECT_EQ(files(), QStringList{"rows.xlsx"});

    // Our reader: the same texts as the grid shows, headers first (truth values in the
    // workbook's own words).
    const workbook::Workbook book = workbook::Workbook::load(file);
    const std::vector<int> columns = view->visibleColumns();
    ASSERT_EQ(book.rowCount(0), 1 + view->rows().rowCount());
    ASSERT_EQ(book.columnCount(0), static_cast<int>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(book.cellText(0, 0, static_cast<int>(c), romanian()),
                  view->column(columns[c]).fieldName);
        for (int p = 0; p < view->rows().rowCount(); ++p) {
            const int row = view->rows().rowAt(p);
            std::string shown = view->cellText(row, columns[c]).toStdString();
            if (columns[c] == XOk && !shown.empty()) shown = shown == "True" ? "TRUE" : "FALSE";
            EXPECT_EQ(book.cellText(0, p + 1, static_cast<int>(c), romanian()), shown)
                << "row " << p << " column " << view->column(columns[c]).fieldName;
        }
    }

    // openpyxl: dates are dates, numbers numbers, a serial of digits stays text; widths as shown.
    if (!pythonWaits()) GTEST_SKIP() << "no Python to wait for here: openpyxl's check left out";
    QProcess py;
    py.start(python(), {VANTREL_SOURCE_DIR "/tests/controls/grid/read_export.py",
                        hostPath(QString::fromStdString(file))});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    auto cell = [&](int row, int column) -> QString {
        const QString prefix = QString("%1,%2,").arg(row).arg(column);
        for (const QString& l : lines)
            if (l.startsWith(prefix)) return l.mid(prefix.size());
        return "(none)";
    };
    // Column order: qty, serial_no, articol, data_doc, moment, price, ok. Rows by date, latest
    // first: SN1 (2024-01-31), SN4 (2023-06-15), SN3 (no date).
    EXPECT_EQ(cell(1, 1), "str,qty");
    EXPECT_EQ(cell(2, 1), "int,12");
    EXPECT_EQ(cell(2, 2), "str,000123456789");
    EXPECT_EQ(cell(2, 3), "str,ART;1");
    EXPECT_EQ(cell(2, 4), "datetime,2024-01-31 00:00:00");
    EXPECT_EQ(cell(2, 5), "datetime,2024-01-31 08:30:00");
    EXPECT_EQ(cell(2, 6), "float,1.5");
    EXPECT_EQ(cell(2, 7), "bool,True");
    EXPECT_EQ(cell(3, 3), "str,Ștefan");
    EXPECT_EQ(cell(4, 4), "(none)");
    EXPECT_EQ(cell(4, 6), "float,1234567.25");
    // The articol column, 150 pixels wide: as many digits of the grid's font wide in the
    // workbook (the file adds a padding under one character).
    const auto width = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.startsWith("width,C,"); });
    ASSERT_NE(width, lines.end());
    const double zero = QFontMetrics(view->contentFont()).horizontalAdvance(QLatin1Char('0'));
    EXPECT_NEAR(width->mid(8).toDouble(), 150 / zero, 0.8);
}

TEST_F(GridExportTest, GroupedRowsAreFlattenedInGroupOrderWithTheGroupedColumnsFirst) {
    view->groupByColumn(XOk);
    view->setSortLevels({{XSn, true}});
    const std::string file = path("grouped.xlsx");
    view->exportToXlsx(QString::fromStdString(file));
    const workbook::Workbook book = workbook::Workbook::load(file);
    std::vector<std::string> firstColumn, second;
    for (int r = 0; r < book.rowCount(0); ++r) {
        firstColumn.push_back(book.cellText(0, r, 0, romanian()));
        second.push_back(book.cellText(0, r, 1, romanian()));
    }
    // null first, then false, then true; within a group by serial, descending.
    EXPECT_EQ(firstColumn, (std::vector<std::string>{"ok", "", "FALSE", "TRUE", "TRUE"}));
    EXPECT_EQ(second, (std::vector<std::string>{"serial_no", "SN3", "SN2", "SN4", "000123456789"}));
}

TEST_F(GridExportTest, RowsPastOneSheetGoOnInFurtherSheetsEachWithTheHeader) {
    // A sheet's limit made small: 10 rows, 3 a sheet, in the grid's order (sorted descending).
    std::vector<std::vector<Cell>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({"S" + std::to_string(i), "A" + std::to_string(i % 3),
                       "2024-01-0" + std::to_string(1 + i % 9)});
    view->setResult(makeResult({{"serial_no", pg::oid::Varchar, 54},
                                {"articol", pg::oid::Varchar, 54},
                                {"data_doc", pg::oid::Date}},
                               ten));
    view->setSortLevels({{XSn, true}});
    const std::vector<ExportColumn> columns = allColumns();
    // Every cut: into sheets of 3 (the last one short), of 5 (even), and all in one.
    for (const auto& [perSheet, names] : std::vector<std::pair<int, std::vector<std::string>>>{
             {3, {"serial_no", "serial_no (2)", "serial_no (3)", "serial_no (4)"}},
             {5, {"serial_no", "serial_no (2)"}},
             {10, {"serial_no"}}}) {
        const std::string file = path("sheets.xlsx");
        std::vector<int> seen;
        EXPECT_TRUE(exportXlsx(view->rows(), columns, file,
                               [&](int done, int total) {
                                   EXPECT_EQ(total, 10);
                                   seen.push_back(done);
                                   return true;
                               },
                               {"serial_no", perSheet}));
        // The progress runs once over all the rows, whatever the sheets.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 10);
        const workbook::Workbook book = workbook::Workbook::load(file);
        ASSERT_EQ(book.sheetCount(), static_cast<int>(names.size())) << perSheet;
        int p = 0;
        for (int sheet = 0; sheet < book.sheetCount(); ++sheet) {
            EXPECT_EQ(book.sheetName(sheet), names[static_cast<std::size_t>(sheet)]);
            const int inSheet = std::min(perSheet, 10 - sheet * perSheet);
            ASSERT_EQ(book.rowCount(sheet), 1 + inSheet) << "sheet " << sheet;
            for (std::size_t c = 0; c < columns.size(); ++c)
                EXPECT_EQ(book.cellText(sheet, 0, static_cast<int>(c), romanian()),
                          columns[c].caption);
            for (int r = 1; r <= inSheet; ++r, ++p)
                for (std::size_t c = 0; c < columns.size(); ++c)
                    EXPECT_EQ(
                        book.cellText(sheet, r, static_cast<int>(c), romanian()),
                        view->cellText(view->rows().rowAt(p), columns[c].column).toStdString())
                        << "sheet " << sheet << " row " << r;
        }
        EXPECT_EQ(p, 10);
        QFile::remove(QString::fromStdString(file));
    }

    // Cancel in the third sheet: nothing is left.
    int calls = 0;
    EXPECT_FALSE(exportXlsx(view->rows(), columns, path("cancel.xlsx"),
                            [&](int done, int) {
                                ++calls;
                                return done < 7;
                            },
                            {"serial_no", 3}));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();

    // Without a name the workbook's own: Sheet1, Sheet2.
    EXPECT_TRUE(exportXlsx(view->rows(), columns, path("plain.xlsx"), {}, {"", 5}));
    const workbook::Workbook plain = workbook::Workbook::load(path("plain.xlsx"));
    ASSERT_EQ(plain.sheetCount(), 2);
    EXPECT_EQ(plain.sheetName(0), "Sheet1");
    EXPECT_EQ(plain.sheetName(1), "Sheet2");

    // From the menu, the sheet takes the export's name; CSV has every row in one file.
    view->setExportName("serial_no");
    view->exportToXlsx(dir.filePath("menu.xlsx"));
    const workbook::Workbook menu = workbook::Workbook::load(path("menu.xlsx"));
    ASSERT_EQ(menu.sheetCount(), 1);
    EXPECT_EQ(menu.sheetName(0), "serial_no");
    EXPECT_EQ(menu.rowCount(0), 11);

    // Names a sheet cannot hold are mended and cut so that " (2048)" still fits in 31.
    EXPECT_EQ(xlsxSheetName("a/b:c[d]*?\\e"), "a_b_c_d____e");
    EXPECT_EQ(xlsxSheetName("'quoted'"), "_quoted_");
    EXPECT_EQ(xlsxSheetName(std::string(40, 'x')), std::string(24, 'x'));
    EXPECT_EQ(xlsxSheetName("Ștefan"), "Ștefan");
    EXPECT_EQ(xlsxSheetName(std::string(23, 'x') + "ăă"), std::string(23, 'x') + "ă");
}

TEST_F(GridExportTest, CsvIsUtf8WithABomRegionalSeparatorAndRfc4180Quoting) {
    const std::string file = path("rows.csv");
    view->exportToCsv(QString::fromStdString(file));
    QFile in(QString::fromStdString(file));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();  // a file held open cannot be replaced on Windows
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_EQ(text,
              "serial_no;articol;data_doc;moment;qty;price;ok;clock\r\n"
              "000123456789;\"ART;1\";31.01.2024;31.01.2024 08:30:00;12;1,5;True;08:30:15\r\n"
              "SN2;\"say \"\"hi\"\"\";31.12.1899;01.02.2024;-3;2;False;23:00:00\r\n"
              "SN3;\"two\nlines\";;;;1234567,25;;\r\n"
              "SN4;Ștefan;15.06.2023;15.06.2023 12:00:00;7;0,125;True;00:00:00\r\n");
    // With "." for decimals the separator is ",".
    RegionalSettings us = romanian();
    us.decimalSeparator = ".";
    view->setRegionalSettings(us);
    view->exportToCsv(QString::fromStdString(file));
    QFile again(QString::fromStdString(file));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(again.readAll()).contains("000123456789,ART;1,31.01.2024,"));
    EXPECT_EQ(files(), QStringList{"rows.csv"});
}

TEST_F(GridExportTest, ACancelledOrFailedExportLeavesNoFile) {
    std::vector<std::vector<Cell>> many;
    for (int i = 0; i < 20000; ++i) many.push_back({"S" + std::to_string(i), "A", "2024-01-01"});
    view->setResult(makeResult({{"serial_no", pg::oid::Varchar, 54},
                                {"articol", pg::oid::Varchar, 54},
                                {"data_doc", pg::oid::Date}},
                               many));
    for (bool xlsx : {true, false}) {
        const std::string file = path(xlsx ? "cancel.xlsx" : "cancel.csv");
        int calls = 0;
        auto cancelHalfway = [&](int done, int total) {
            ++calls;
            return done < total / 2;
        };
        const bool done = xlsx ? exportXlsx(view->rows(), allColumns(), file, cancelHalfway)
                               : exportCsv(view->rows(), allColumns(), file, cancelHalfway);
        EXPECT_FALSE(done);
        EXPECT_GT(calls, 1);
        EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    }
    // An older file of that name stays as it was after a cancelled export.
    {
        QFile old(dir.filePath("keep.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EXPECT_FALSE(
        exportCsv(view->rows(), allColumns(), path("keep.csv"), [](int, int) { return false; }));
    QFile old(dir.filePath("keep.csv"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    old.close();
    QFile::remove(dir.filePath("keep.csv"));

    // Failures: a folder that does not exist, a target that is a folder.
    EXPECT_THROW(view->exportToXlsx(dir.filePath("missing/rows.xlsx")), Error);
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xlsx"));
    EXPECT_THROW(view->exportToXlsx(dir.filePath("taken.xlsx")), Error);
    EXPECT_THROW(view->exportToCsv(dir.filePath("taken.xlsx")), Error);
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

namespace {

// Answers the save dialog the export opens: notes what it proposes, then saves as path.
struct SaveDialogAnswer {
    QString proposedFile, proposedFolder;
    void answerWith(const QString& path) {
        QTimer::singleShot(0, [this, path] { answerWhenShown(path, 200); });
    }
    void answerWhenShown(const QString& path, int triesLeft) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [=, this] { answerWhenShown(path, triesLeft - 1); });
            return;
        }
        const QStringList selected = dialog->selectedFiles();
        proposedFile = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
        proposedFolder = dialog->directory().absolutePath();
        // As a user types a full path into the name box.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name)
            name->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // (protected in QFileDialog)
    }
};

// Runs the events until the file exists and the progress has closed, or 10 s have passed.
bool waitForFile(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (QFile::exists(path) && !QApplication::activeModalWidget()) return true;
    }
    return false;
}

}  // namespace

// An export chosen from the rows' menu runs once the menu has closed: the menu is deleted on
// close, and a save dialog and a progress bar run their own event loops, inside which the
// menu's key or click handler must not be left holding a deleted menu.
TEST_F(GridExportTest, ExportsFromTheRowsMenuByMnemonicAndByMouseTwiceInARow) {
    std::vector<std::vector<Cell>> many;
    for (int i = 0; i < 30000; ++i) many.push_back({"S" + std::to_string(i), "A", "2024-01-01"});
    view->setResult(makeResult({{"serial_no", pg::oid::Varchar, 54},
                                {"articol", pg::oid::Varchar, 54},
                                {"data_doc", pg::oid::Date}},
                               many));
    view->setSortLevels({{0, true}});
    view->setExportName("serial_no");
    grid->resize(800, 500);
    grid->show();
    view->setFocus();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    int exported = 0;
    for (bool mouse : {false, false, true, true}) {
        const QString target = dir.filePath(QString("export%1.xlsx").arg(exported));
        // Shift+F10 opens the rows' menu at the current row, as the Menu key does.
        QTest::keyClick(view->viewport(), Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->objectName(), "rowsMenu");
        QAction* xlsx = action(menu, "exportXlsx");
        SaveDialogAnswer answer;
        answer.answerWith(target);
        if (mouse)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(xlsx).center());
        else
            QTest::keyClick(menu, Qt::Key_E);  // Export to &Excel
        ASSERT_TRUE(waitForFile(target))
            << target.toStdString() << " dialog proposed '" << answer.proposedFile.toStdString()
            << "', modal "
            << (QApplication::activeModalWidget()
                    ? QApplication::activeModalWidget()->metaObject()->className()
                    : "none")
            << ", popup "
            << (QApplication::activePopupWidget()
                    ? QApplication::activePopupWidget()->objectName().toStdString()
                    : "none")
            << ", files " << files().join(' ').toStdString();
        // The dialog proposes the register's name with today's date, in the folder of the last
        // export once there has been one.
        EXPECT_EQ(answer.proposedFile, "serial_no_" + today + ".xlsx");
        if (exported > 0) {
            EXPECT_EQ(answer.proposedFolder, QDir(dir.path()).absolutePath());
        }
        const workbook::Workbook book = workbook::Workbook::load(target.toStdString());
        EXPECT_EQ(book.rowCount(0), 30001);
        EXPECT_EQ(book.cellText(0, 1, 0, romanian()), "S9999");
        ++exported;
    }
}

// Files written under the workstation's regional settings are the same as under C's: the C
// library's number functions follow LC_NUMERIC, which the toolkit takes from the environment.
TEST_F(GridExportTest, FilesAreTheSameUnderEveryRegionalSetting) {
    auto sheetXml = [&](const QString& file) {
        if (!pythonWaits()) return QString("(no Python)");
        QProcess py;
        py.start(python(), {"-c",
                            "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "sys.stdout.write(z.read('xl/worksheets/sheet1.xml').decode())",
                            hostPath(file)});
        py.waitForFinished(60000);
        return QString::fromUtf8(py.readAllStandardOutput());
    };
    auto openpyxl = [&](const QString& file) {
        if (!pythonWaits()) return QString("(no Python)");
        QProcess py;
        py.start(python(),
                 {VANTREL_SOURCE_DIR "/tests/controls/grid/read_export.py", hostPath(file)});
        py.waitForFinished(60000);
        return py.exitCode() == 0 ? QString::fromUtf8(py.readAllStandardOutput())
                                  : "failed: " + QString::fromUtf8(py.readAllStandardError());
    };
    auto readBack = [&](const std::string& file) {
        const workbook::Workbook book = workbook::Workbook::load(file);
        std::string out;
        for (int r = 0; r < book.rowCount(0); ++r)
            for (int c = 0; c < book.columnCount(0); ++c)
                out += book.cellText(0, r, c, romanian()) + "|";
        return out;
    };
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    QString cSheet, cOpenpyxl;
    std::string cRead;
    QByteArray cCsv;
    // Each locale by its POSIX name, else by the Windows C library's.
    const std::pair<const char*, const char*> locales[] = {{"C", "C"},
                                                           {"ro_RO.UTF-8", "Romanian_Romania.1250"},
                                                           {"de_DE.UTF-8", "German_Germany.1252"}};
    for (const auto& [locale, windowsName] : locales) {
        if (!std::setlocale(LC_ALL, locale) && !std::setlocale(LC_ALL, windowsName)) {
            ADD_FAILURE() << "locale " << locale << " is missing (localedef -i "
                          << std::string(locale).substr(0, 5) << " -f UTF-8 " << locale << ")";
            continue;
        }
        const QString name = QString(locale).left(5);
        const std::string xlsx = path(qPrintable(name + ".xlsx")),
                          csv = path(qPrintable(name + ".csv"));
        view->exportToXlsx(QString::fromStdString(xlsx));
        view->exportToCsv(QString::fromStdString(csv));
        const QString sheet = sheetXml(QString::fromStdString(xlsx));
        const QString rows = openpyxl(QString::fromStdString(xlsx));
        const std::string read = readBack(xlsx);
        QFile in(QString::fromStdString(csv));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray csvBytes = in.readAll();
        in.close();
        if (std::string(locale) == "C") {
            if (pythonWaits()) {
                EXPECT_TRUE(sheet.contains("<v>1.5</v>")) << sheet.toStdString();
                EXPECT_TRUE(rows.contains("float,1.5")) << rows.toStdString();
            }
            cSheet = sheet, cOpenpyxl = rows, cRead = read, cCsv = csvBytes;
            continue;
        }
        EXPECT_EQ(sheet, cSheet) << locale;
        EXPECT_EQ(rows, cOpenpyxl) << locale;
        EXPECT_EQ(read, cRead) << locale;
        EXPECT_EQ(csvBytes, cCsv) << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}
