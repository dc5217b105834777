#include "serial/u_fSerialNo.h"

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <optional>

#include "common/ui/Anchors.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/Fonts.h"
#include "common/ui/Guard.h"
#include "common/ui/LocaleSettings.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridTableView.h"
#include "data/pg/Columns.h"
#include "data/pg/Wait.h"
#include "data/u_dmCon.h"
#include "ui_u_fSerialNo.h"

namespace vantrel {

namespace {

struct GridColumnSpec {
    int TfSerialNo::*member;
    const char* field;
    int width;
};

}  // namespace

TfSerialNo::TfSerialNo(TdmCon& dm, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TfSerialNo>()),
      dsSerialNo_(dm.conTav, "dsSerialNo", "select * from serial_no order by serial_no ;"),
      primaryKeys_(dm.conTav) {
    if (parent) setWindowFlag(Qt::Window);
    dsSerialNo_.setReadOnly(true);
    ui_->setupUi(this);
    setFont(ui::pixelFont("Segoe UI", 12));
    ui_->Label1->setFont(ui::pixelFont("Segoe UI", 20, true));
    ui_->Label1->adjustSize();
    // The grid grows and shrinks with the window.
    auto* anchors = new ui::Anchors(this);
    anchors->add(ui_->cxGrid1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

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
    view->setRegionalSettings(ui::regionalSettingsFromLocale());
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

void TfSerialNo::ButtonCautaClick() {
    const ui::BusyCursor busy;
    const pg::Activity activity("Citire serial_no");
    grid::GridTableView* view = cxGrid1DBTableView1();

    // 1. The row to come back to after a reload.
    std::optional<pg::RowKey> before;
    const pg::Columns& shown = *dsouSerialNo_.columns();
    if (dsouSerialNo_.isActive() && shown.columnCount() > 0 && view->currentRecord() >= 0)
        before = pg::keyOf(shown, view->currentRecord(), primaryKeys_);

    // 2. Stream the rows into new columns while the old ones stay shown; they take the old
    //    ones' place once the last row is in, and the old ones are freed then. A reload that
    //    cannot connect leaves the rows shown before; any other failure empties the register
    //    until the next successful load.
    auto fresh = std::make_shared<pg::Columns>();
    try {
        const pg::Result shape =
            dsSerialNo_.stream([&fresh](const PGresult* row) { fresh->append(row); });
        fresh->describe(shape.raw());  // a register without rows still has its columns
        fresh->finish();
    } catch (const pg::ConnectError&) {
        throw;
    } catch (...) {
        fresh.reset();
        dsouSerialNo_.clear();
        throw;
    }

    // 3. Show the new rows; the current row is the first one, in the order shown, equal to
    //    the row current before, else the first row.
    dsouSerialNo_.setColumns(std::move(fresh));
    if (before) {
        const grid::GridRows& rows = view->rows();
        view->setCurrentPosition(pg::findRow(*dsouSerialNo_.columns(), *before, rows.rowCount(),
                                             [&rows](int p) { return rows.rowAt(p); }));
    }
}

}  // namespace vantrel
