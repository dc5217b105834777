#pragma once

#include <QWidget>

namespace vantrel {

class TdmCon;

// Import of serial numbers from a Corvane workbook.
class TfSerialNoImportCorvane : public QWidget {
    Q_OBJECT
public:
    explicit TfSerialNoImportCorvane(TdmCon& dm, QWidget* parent = nullptr);

private:
    TdmCon& dm_;
};

}  // namespace vantrel
