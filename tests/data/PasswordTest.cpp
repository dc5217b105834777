// The database account's password in memory: kept encoded, decoded only while a connection is
// made, and wiped after (the scan of the process's memory for plain copies is in
// PasswordTest_posix.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "data/pg/Password.h"

using namespace vantrel;
using namespace vantrel::pg;

namespace {

TEST(Password, KeptEncodedAndRevealedOnlyIntoTheGivenBuffer) {
    const Password a("tav-test-secret"), b(std::string("tav-test-secret")), c("tav-test-secreT");
    EXPECT_EQ(a, b);  // other keys, same text
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == Password());
    std::string out = "a longer text that was there before the password";
    a.revealInto(out);
    EXPECT_EQ(out, "tav-test-secret");
    wipe(out);
    EXPECT_TRUE(out.empty());

    Password moved = Password("tav-test-secret");
    Password target;
    target = std::move(moved);
    EXPECT_TRUE(moved.empty());  // NOLINT: the moved-from value is emptied on purpose
    EXPECT_EQ(target, a);
}

}  // namespace
