#pragma once

#include <string>

namespace vantrel {

// Connection values built into the program: the directory server, the default server of the
// company connection and the database account's password.
struct BuiltInSettings {
    std::string directoryHost;
    int directoryPort = 5432;
    std::string companyHost;
    std::string password;

    // The values chosen when the program was built (CMake cache variables VANTREL_DIRECTORY_HOST,
    // VANTREL_DIRECTORY_PORT, VANTREL_COMPANY_HOST, VANTREL_DB_PASSWORD). The password is kept
    // encoded in the binary and decoded here.
    static BuiltInSettings compiled();
};

}  // namespace vantrel
