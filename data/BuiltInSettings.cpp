#include "data/BuiltInSettings.h"

#include "data/BuiltInValues.h"  // generated at configure time

namespace vantrel {

BuiltInSettings BuiltInSettings::compiled() {
    BuiltInSettings s;
    s.directoryHost = builtin::directoryHost;
    s.directoryPort = builtin::directoryPort;
    s.companyHost = builtin::companyHost;
    // The password is stored XOR-ed with a running key; reading the bytes through volatile
    // keeps the compiler from folding the plain text back into the binary.
    s.password.resize(sizeof(builtin::encodedPassword) - 1);
    for (std::size_t i = 0; i + 1 < sizeof(builtin::encodedPassword); ++i)
        s.password[i] =
            static_cast<char>(builtin::encodedPassword[i] ^
                              static_cast<unsigned char>(builtin::passwordKey + i * 167));
    return s;
}

}  // namespace vantrel
