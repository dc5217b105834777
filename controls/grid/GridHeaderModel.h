#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace vantrel::grid {

// The columns of a table view as the header sees them: one section per grid column, titled with
// its result column's name. Rows are painted by the view straight from the result.
class GridHeaderModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void appendColumn(const std::string& title);
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<QString> titles_;
};

}  // namespace vantrel::grid
