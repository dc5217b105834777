#include "serial/u_fSerialNo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <sstream>

#include "common/ui/BusyWaiter.h"
#include "common/ui/Guard.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridTableView.h"
#include "controls/spreadsheet/LocaleSettings.h"
#include "data/pg/Wait.h"
#include "data/u_dmCon.h"
#include "ui_u_fSerialNo.h"

namespace vantrel {

namespace {

// The wait cursor while the register is being read and shown; what the user typed or clicked
// meanwhile is dropped, not replayed after.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() {
        ui::discardPendingInput();
        QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Columns that take part when a row is found again by all its values: everything but long
// text, large objects and object-typed (composite, array, document) columns.
bool comparable(const pg::Result& r, int column) {
    namespace oid = pg::oid;
    switch (r.columnType(column)) {
        case oid::Bool:
        case oid::Char:
        case oid::Name:
        case oid::Int8:
        case oid::Int2:
        case oid::Int4:
        case oid::Float4:
        case oid::Float8:
        case oid::Money:
        case oid::Bpchar:
        case oid::Date:
        case oid::Time:
        case oid::Timestamp:
        case oid::TimestampTz:
        case oid::Interval:
        case oid::TimeTz:
        case oid::Numeric:
        case oid::Uuid:
            return true;
        case oid::Varchar:
            return r.columnModifier(column) >= 0;  // unbounded: long text
        default:
            return false;
    }
}

pg::CallOptions readOnly() {
    pg::CallOptions options;
    options.readOnly = true;
    return options;
}

struct GridColumnSpec {
    int TfSerialNo::*member;
    const char* field;
    int width;
};

}  // namespace

TfSerialNo::TfSerialNo(TdmCon& dm, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TfSerialNo>()),
      dm_(dm),
      dsSerialNo_(dm.conTav, "dsSerialNo", "select * from serial_no order by serial_no ;") {
    if (parent) setWindowFlag(Qt::Window);
    dsSerialNo_.setReadOnly(true);
    ui_->setupUi(this);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    QFont title = ui_->Label1->font();
    title.setPixelSize(20);
    ui_->Label1->setFont(title);
    ui_->Label1->adjustSize();
    gridRight_ = width() - ui_->cxGrid1->geometry().right();
    gridBottom_ = height() - ui_->cxGrid1->geometry().bottom();

    // The table view: columns bound by result column name, in display order.
    grid::GridTableView* view = cxGrid1DBTableView1();
    const GridColumnSpec columns[] = {
        {&TfSerialNo::cxGrid1DBTableView1serial_no, "serial_no", 192},
        {&TfSerialNo::cxGrid1DBTableView1articol, "articol", 276},
        {&TfSerialNo::cxGrid1DBTableView1data_doc_i, "data_doc_i", -1},
        {&TfSerialNo::cxGrid1DBTableView1tip_doc_i, "tip_doc_i", -1},
        {&TfSerialNo::cxGrid1DBTableView1nr_doc_i, "nr_doc_i", -1},
        {&TfSerialNo::cxGrid1DBTableView1scv_i, "scv_i", -1},
        {&TfSerialNo::cxGrid1DBTableView1obs, "obs", 200},
        {&TfSerialNo::cxGrid1DBTableView1data_doc_e, "data_doc_e", -1},
        {&TfSerialNo::cxGrid1DBTableView1tip_doc_e, "tip_doc_e", -1},
        {&TfSerialNo::cxGrid1DBTableView1nr_doc_e, "nr_doc_e", -1},
        {&TfSerialNo::cxGrid1DBTableView1scv_e, "scv_e", -1},
        {&TfSerialNo::cxGrid1DBTableView1nr_luni_garantie, "nr_luni_garantie", -1},
        {&TfSerialNo::cxGrid1DBTableView1data_incep_gar_furn, "data_incep_gar_furn", -1},
        {&TfSerialNo::cxGrid1DBTableView1data_incep_gar_client, "data_incep_gar_client", -1},
        {&TfSerialNo::cxGrid1DBTableView1data_expirare, "data_expirare", -1},
        {&TfSerialNo::cxGrid1DBTableView1lot, "lot", -1},
    };
    for (const GridColumnSpec& c : columns)
        this->*c.member =
            view->addColumn(std::string("cxGrid1DBTableView1") + c.field, c.field, c.width);
    view->setStyles(dm.GridTableViewStyleSheetDevExpress);
    view->setRegionalSettings(spreadsheet::regionalSettingsFromLocale());
    view->setDataSource(&dsouSerialNo_);
    view->setExportName(QStringLiteral("serial_no"));

    ui::connectGuarded(ui_->ButtonCauta, &QPushButton::clicked, this,
                       [this] { ButtonCautaClick(); });
}

TfSerialNo::~TfSerialNo() = default;

QLabel* TfSerialNo::Label1() const { return ui_->Label1; }
QPushButton* TfSerialNo::ButtonCauta() const { return ui_->ButtonCauta; }
grid::Grid* TfSerialNo::cxGrid1() const { return ui_->cxGrid1; }
grid::GridTableView* TfSerialNo::cxGrid1DBTableView1() const { return ui_->cxGrid1->view(); }

void TfSerialNo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid is anchored to all four sides.
    QRect g = ui_->cxGrid1->geometry();
    g.setRight(width() - gridRight_);
    g.setBottom(height() - gridBottom_);
    ui_->cxGrid1->setGeometry(g);
}

void TfSerialNo::ButtonCautaClick() {
    WaitCursor wait;
    const pg::Activity activity("Citire serial_no");
    // 1. The row to come back to after a reload.
    const std::optional<RowValues> before = currentRowValues();

    // 2. Run the statement. A reload that cannot connect leaves the rows shown before; any
    //    other failure closes the register until the next successful load.
    try {
        if (dsSerialNo_.isOpen())
            dsSerialNo_.refresh();
        else
            dsSerialNo_.open();
    } catch (const pg::ConnectError&) {
        throw;
    } catch (...) {
        dsSerialNo_.close();
        dsouSerialNo_.clear();
        throw;
    }

    // 3. Show the new rows; the current row is the first one equal to the row current
    //    before, else the first row.
    dsouSerialNo_.setResult(dsSerialNo_.result());
    if (before) locate(*before);
}

// The primary key of the table the result's columns come from, when every key column is in
// the result; empty when it is unknown.
std::vector<int> TfSerialNo::keyColumns(const pg::Result& result) {
    const PGresult* raw = result.raw();
    if (!raw || result.columnCount() == 0) return {};
    const Oid table = PQftable(raw, 0);
    if (table == InvalidOid) return {};
    auto known = primaryKeys_.find(table);
    if (known == primaryKeys_.end()) {
        std::vector<int> attnums;
        try {
            const std::string tableText = std::to_string(table);
            pg::Result key = dm_.conTav.exec(
                "select array_to_string(indkey, ' ') from pg_index where indrelid = $1::oid and "
                "indisprimary",
                {tableText.c_str()}, readOnly());
            if (key.rowCount() > 0) {
                std::istringstream in{std::string(key.value(0, 0))};
                for (int n; in >> n;) attnums.push_back(n);
            }
        } catch (const std::exception&) {
            return {};  // not known now: compare on all columns, ask again next time
        }
        known = primaryKeys_.emplace(table, std::move(attnums)).first;
    }
    std::vector<int> columns;
    for (int attnum : known->second) {
        int found = -1;
        for (int c = 0; c < result.columnCount() && found < 0; ++c)
            if (PQftable(raw, c) == table && PQftablecol(raw, c) == attnum) found = c;
        if (found < 0) return {};
        columns.push_back(found);
    }
    return columns;
}

std::optional<TfSerialNo::RowValues> TfSerialNo::currentRowValues() {
    const pg::Result& result = dsouSerialNo_.result();
    const int row = cxGrid1DBTableView1()->currentRecord();
    if (!dsouSerialNo_.isActive() || result.isNull() || row < 0) return std::nullopt;
    std::vector<int> columns = keyColumns(result);
    if (columns.empty())
        for (int c = 0; c < result.columnCount(); ++c)
            if (comparable(result, c)) columns.push_back(c);
    RowValues values;
    for (int c : columns)
        values.emplace_back(std::string(result.columnName(c)),
                            result.isNull(row, c)
                                ? std::nullopt
                                : std::optional<std::string>(result.value(row, c)));
    return values;
}

void TfSerialNo::locate(const RowValues& values) {
    grid::GridTableView* view = cxGrid1DBTableView1();
    const pg::Result& result = dsouSerialNo_.result();
    std::vector<int> columns;
    for (const auto& [name, value] : values) {
        int c = result.columnIndex(name);
        if (c < 0) {
            view->moveFirst();
            return;
        }
        columns.push_back(c);
    }
    const grid::GridRows& rows = view->rows();
    for (int p = 0; p < rows.rowCount(); ++p) {
        const int row = rows.rowAt(p);
        bool equal = true;
        for (std::size_t i = 0; i < columns.size() && equal; ++i) {
            const auto& want = values[i].second;
            equal = result.isNull(row, columns[i]) ? !want
                                                   : want && result.value(row, columns[i]) == *want;
        }
        if (equal) {
            view->setCurrentPosition(p);
            return;
        }
    }
    view->moveFirst();
}

}  // namespace vantrel
