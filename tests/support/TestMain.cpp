// The main of every test program. It takes the C library's locale from the environment, as the
// toolkit does in the program, so that a run under LANG=ro_RO.UTF-8 finds what depends on
// LC_NUMERIC in code that never makes an application object.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
