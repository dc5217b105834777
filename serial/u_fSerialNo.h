#pragma once

#include <QWidget>
#include <memory>

#include "controls/grid/GridDataSource.h"
#include "data/pg/RowKey.h"
#include "data/pg/Statement.h"

class QLabel;
class QPushButton;

namespace Ui {
class TfSerialNo;
}

namespace vantrel {

class TdmCon;

namespace grid {
class Grid;
class GridTableView;
}  // namespace grid

// The serial-number register browser: the whole register of the signed-in company, read-only,
// in a data grid. Nothing is loaded until "Cauta" is pressed.
class TfSerialNo : public QWidget {
    Q_OBJECT
  public:
    explicit TfSerialNo(TdmCon& dm, QWidget* parent = nullptr);
    ~TfSerialNo() override;

    // Loads the register, or loads it again keeping the current row where it can.
    void ButtonCautaClick();

    QLabel* Label1() const;
    QPushButton* ButtonCauta() const;
    grid::Grid* cxGrid1() const;
    grid::GridTableView* cxGrid1DBTableView1() const;
    pg::Statement& dsSerialNo() { return dsSerialNo_; }
    grid::GridDataSource& dsouSerialNo() { return dsouSerialNo_; }

    // The grid's columns (indices in cxGrid1DBTableView1), in display order.
    int cxGrid1DBTableView1serial_no = -1;
    int cxGrid1DBTableView1articol = -1;
    int cxGrid1DBTableView1data_doc_i = -1;
    int cxGrid1DBTableView1tip_doc_i = -1;
    int cxGrid1DBTableView1nr_doc_i = -1;
    int cxGrid1DBTableView1scv_i = -1;
    int cxGrid1DBTableView1obs = -1;
    int cxGrid1DBTableView1data_doc_e = -1;
    int cxGrid1DBTableView1tip_doc_e = -1;
    int cxGrid1DBTableView1nr_doc_e = -1;
    int cxGrid1DBTableView1scv_e = -1;
    int cxGrid1DBTableView1nr_luni_garantie = -1;
    int cxGrid1DBTableView1data_incep_gar_furn = -1;
    int cxGrid1DBTableView1data_incep_gar_client = -1;
    int cxGrid1DBTableView1data_expirare = -1;
    int cxGrid1DBTableView1lot = -1;

  private:
    std::unique_ptr<Ui::TfSerialNo> ui_;
    pg::Statement dsSerialNo_;
    grid::GridDataSource dsouSerialNo_;
    // The register's primary key, for finding the current row again after a reload.
    pg::PrimaryKeys primaryKeys_;
};

}  // namespace vantrel
