#include <locale.h>

#include <clocale>

#include "common/platform/CNumericScope.h"

namespace vantrel::platform {

// The thread's locale is the current one with its numeric part replaced by C's.
CNumericScope::CNumericScope() {
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    locale_t own = base ? newlocale(LC_NUMERIC_MASK, "C", base) : static_cast<locale_t>(0);
    if (!own) {
        if (base) freelocale(base);
        return;
    }
    own_ = own;
    previous_ = uselocale(own);
}

CNumericScope::~CNumericScope() {
    if (!own_) return;
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(own_));
}

}  // namespace vantrel::platform
