#include "serial/u_fSerialNoImportCorvane.h"

namespace vantrel {

TfSerialNoImportCorvane::TfSerialNoImportCorvane(TdmCon& dm, QWidget* parent)
    : QWidget(parent), dm_(dm) {
    setWindowTitle("fSerialNoImportCorvane");
}

}  // namespace vantrel
