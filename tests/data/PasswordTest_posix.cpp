// The password's plain copies in this process's memory, read through /proc/self.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "data/pg/Connection.h"
#include "data/pg/Password.h"
#include "data/pg/Statement.h"
#include "tests/data/TestDb.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::PgServer;

namespace {

constexpr unsigned char mask = 0x5a;

// Counts the plain copies of a text in this process's writable memory. The text is given
// masked (byte ^ mask) and compared masked, so that the search itself makes no plain copy; the
// memory is read through one scratch mapping that is itself passed over.
int plainCopies(const std::string& masked) {
    constexpr std::size_t chunk = 1 << 20;
    const std::size_t overlap = masked.size();
    void* scratch =
        mmap(nullptr, chunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (scratch == MAP_FAILED) return -1;
    auto* buffer = static_cast<unsigned char*>(scratch);
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::ifstream maps("/proc/self/maps");
    int copies = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w' || begin == reinterpret_cast<unsigned long>(scratch))
            continue;
        // A sanitizer's shadow memory is reserved by the terabyte and holds no copies of ours.
        if (end - begin > (1ul << 36)) continue;
        for (unsigned long at = begin; at < end; at += chunk) {
            const std::size_t want = std::min<unsigned long>(chunk + overlap, end - at);
            const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(overlap)) continue;
            const std::size_t last =
                std::min<std::size_t>(static_cast<std::size_t>(got) - overlap, chunk - 1);
            for (std::size_t p = 0; p <= last; ++p) {
                std::size_t i = 0;
                while (i < overlap &&
                       (buffer[p + i] ^ mask) == static_cast<unsigned char>(masked[i]))
                    ++i;
                copies += i == overlap;
            }
        }
    }
    close(mem);
    munmap(scratch, chunk + overlap);
    return copies;
}

std::string masked(const char* plain) {
    std::string out(plain);
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ mask);
    return out;
}

// Only libpq's own authentication state may hold the password, and only while the
// connection is open: the program's copies are wiped as soon as libpq has taken them.
TEST(Password, NoPlainCopyOutlivesTheConnection) {
    const std::string needle = masked(PgServer::tavPassword);
    const PgServer& server = PgServer::tls();
    const std::string db = server.createDatabase("pw");
    // Copies the test program itself made earlier (the role's creation) may still lie in freed
    // memory: none may be added.
    const int before = plainCopies(needle);
    ASSERT_GE(before, 0);
    {
        Connection con(test::tavSettings(server, db));
        Statement s(con, "s", "select 1 as one");
        s.open();
        EXPECT_LE(plainCopies(needle) - before, 1);
        con.close();
        EXPECT_LE(plainCopies(needle) - before, 0);

        Connection wrong(test::tavSettings(server, "no_such_database"));
        EXPECT_THROW(wrong.connect(), ConnectError);
        EXPECT_LE(plainCopies(needle) - before, 0);
    }
}

}  // namespace
