#include "serial/u_fSerialNo.h"

namespace vantrel {

TfSerialNo::TfSerialNo(TdmCon& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
    setWindowTitle("fSerialNo");
}

}  // namespace vantrel
