#pragma once

#include "serial/workbook/formula/Engine.h"

namespace vantrel::workbook {

class Workbook;

// The workbook as the formula engine reads it.
class WorkbookHost : public formula::Host {
  public:
    explicit WorkbookHost(const Workbook& book) : book_(book) {}
    int sheetCount() const override;
    int findSheet(std::string_view name) const override;
    std::string sheetName(int sheet) const override;
    bool rowHidden(int sheet, int row) const override;
    int rowCount(int sheet) const override;
    int columnCount(int sheet) const override;
    formula::CellInput cell(int sheet, int row, int column) const override;
    void forEachCell(
        int sheet, int row0, int column0, int row1, int column1,
        const std::function<void(int, int, const formula::CellInput&)>& fn) const override;
    bool date1904() const override;

  private:
    formula::CellInput input(const struct Cell& c) const;
    const Workbook& book_;
};

}  // namespace vantrel::workbook
