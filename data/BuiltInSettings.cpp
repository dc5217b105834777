#include "data/BuiltInSettings.h"

#include "common/platform/Files.h"
#include "data/BuiltInPassword.h"  // generated at configure time
#include "data/BuiltInValues.h"    // generated at configure time

namespace vantrel {

BuiltInSettings BuiltInSettings::compiled(Location location) {
    BuiltInSettings s;
    s.directoryHost = builtin::directoryHost;
    s.directoryPort = builtin::directoryPort;
    s.companyHost = builtin::companyHost;
    // Local arrays: the encoded bytes and the key are reached by no symbol of the program, and
    // the plain text is not made here (the connection decodes it while it connects).
    const unsigned char encoded[] = VANTREL_ENCODED_PASSWORD;
    const unsigned char key[] = VANTREL_PASSWORD_KEY;
    static_assert(sizeof encoded == sizeof key);
    s.password = pg::Password::fromEncoded(encoded, key, sizeof encoded - 1);
    s.directorySsl = builtin::directorySsl;
    s.companySsl = builtin::companySsl;
    s.rootCertificate = location == Location::Installed ? builtin::rootCertificateInstalled
                                                        : builtin::rootCertificateGiven;
    // An installed certificate named without a folder lies beside the program (the Windows
    // installer puts it there, wherever the user installs the program).
    if (location == Location::Installed && !s.rootCertificate.empty() &&
        s.rootCertificate.find_first_of("/\\") == std::string::npos)
        s.rootCertificate = platform::programFolder() + "/" + s.rootCertificate;
    return s;
}

}  // namespace vantrel
