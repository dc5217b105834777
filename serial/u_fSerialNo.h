#pragma once

#include <QWidget>

namespace vantrel {

class TdmCon;

// The serial-number register browser.
class TfSerialNo : public QWidget {
    Q_OBJECT
public:
    explicit TfSerialNo(TdmCon& dm, QWidget* parent = nullptr);

private:
    TdmCon& dm_;
};

}  // namespace vantrel
