#include "serial/u_fSerialNo.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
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
#include "data/pg/Connection.h"
#include "data/pg/Wait.h"
#include "data/u_dmCon.h"
#include "ui_u_fSerialNo.h"

namespace vantrel {

namespace {

// Rows arriving are shown once a screen of them is in, or after kFirstRowsWait when they come
// slowly; then every kShowEvery, the clock being read every kRowsPerClockRead rows, and while
// the server pauses, the rows come so far are shown by a timer the wait's events run.
constexpr int kFirstRows = 100;
constexpr auto kFirstRowsWait = std::chrono::milliseconds(100);
constexpr auto kShowEvery = std::chrono::milliseconds(100);
constexpr int kRowsPerClockRead = 2048;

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
    const pg::Columns& old = *dsouSerialNo_.columns();
    if (dsouSerialNo_.isActive() && old.columnCount() > 0 && view->currentRecord() >= 0)
        before = pg::keyOf(old, view->currentRecord(), primaryKeys_);

    // 2. Stream the rows into new columns. The first screen of them takes the old rows' place
    //    as soon as it has arrived (the old ones are freed then), and the rest show as they
    //    come while the wait repaints the window. A reload that cannot connect, or gives no
    //    row before the user stops it, leaves the rows shown before; Esc once rows have come
    //    keeps them, marked incomplete; any other failure empties the register until the next
    //    successful load.
    auto fresh = std::make_shared<pg::Columns>();
    bool shown = false;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto nextShow = started + kFirstRowsWait;
    int untilClock = 1;
    int rowsShown = 0;
    const auto show = [&] {
        if (!shown) {
            dsouSerialNo_.beginLoading(fresh);
            shown = true;
        } else {
            dsouSerialNo_.rowsArrived();
        }
        rowsShown = fresh->rowCount();
        nextShow = Clock::now() + kShowEvery;
    };
    QTimer pause;
    pause.setInterval(kShowEvery);
    QObject::connect(&pause, &QTimer::timeout, [&] {
        if (fresh->rowCount() > rowsShown && Clock::now() >= nextShow) show();
    });
    pause.start();
    try {
        const pg::Result shape = dsSerialNo_.stream([&](const PGresult* row) {
            fresh->append(row);
            // The clock is read once every so many rows once the first screen is shown.
            if (!shown && fresh->rowCount() >= kFirstRows) return show();
            if (--untilClock > 0) return;
            untilClock = shown ? kRowsPerClockRead : 1;
            if (Clock::now() >= nextShow) show();
        });
        pause.stop();
        fresh->describe(shape.raw());  // a register without rows still has its columns
        fresh->finish();
    } catch (const pg::ConnectError&) {
        throw;
    } catch (const Error& e) {
        pause.stop();
        const auto* lost = dynamic_cast<const pg::LinkLostError*>(&e);
        const bool stopped =
            dynamic_cast<const pg::StoppedError*>(&e) != nullptr || (lost && lost->stopped());
        if (stopped && fresh->rowCount() > 0) {
            fresh->finish();
            if (!shown) dsouSerialNo_.beginLoading(fresh);
            dsouSerialNo_.endLoading(false);
            return;
        }
        if (stopped && !shown) throw;  // nothing came: the rows shown before stay
        dsouSerialNo_.clear();
        throw;
    } catch (...) {
        pause.stop();
        dsouSerialNo_.clear();
        throw;
    }

    // 3. Every row is in: the grid sorts, filters and groups them, and the current row is the
    //    first one, in the order shown, equal to the row current before, else the first row.
    if (shown)
        dsouSerialNo_.endLoading(true);
    else
        dsouSerialNo_.setColumns(std::move(fresh));
    if (before) {
        const grid::GridRows& rows = view->rows();
        view->setCurrentPosition(pg::findRow(*dsouSerialNo_.columns(), *before, rows.rowCount(),
                                             [&rows](int p) { return rows.rowAt(p); }));
    }
}

}  // namespace vantrel
