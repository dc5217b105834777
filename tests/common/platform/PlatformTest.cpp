// The platform's files and secrets, the same on every platform (PlatformTest_<platform>.cpp has
// what only one of them has).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/Error.h"
#include "common/platform/Files.h"
#include "common/platform/Memory.h"
#include "tests/support/Xlsx.h"

using namespace vantrel;

namespace {

// A folder of this test program named as users name theirs: a letter beyond Latin-1 and spaces.
std::string userFolder() {
    static const std::string folder = [] {
        const std::string f = test::tempPath("\xC8\x98tefan Popescu");
        std::filesystem::create_directories(std::filesystem::u8path(f));
        return f;
    }();
    return folder;
}

std::string slurp(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t filesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(std::filesystem::u8path(folder)))
        ++n;
    return n;
}

}  // namespace

TEST(PlatformFiles, ReadWriteAndReplaceUnderAFolderWithSpacesAndLettersBeyondLatin1) {
    const std::string folder = userFolder() + "/replace";
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    const std::string path = folder + "/Tav\xC8\x98" + "tefan.json";
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"a new file", "first"},
        {"replaced by a longer one", std::string(300000, 'x') + "end"},
        {"replaced by a shorter one", "short"},
        {"emptied", ""},
        {"bytes of every value", std::string("\0\x01\xFF\r\n\x1A", 6)},
    };
    for (const Case& c : cases) {
        platform::replaceFileDurably(path, c.content);
        EXPECT_EQ(platform::readWholeFile(path), c.content) << c.what;
        EXPECT_EQ(filesIn(folder), 1u) << c.what << ": no new file left beside it";
    }
}

TEST(PlatformFiles, FailuresNameThePathAndLeaveNothingBehind) {
    const std::string missing = userFolder() + "/no such folder/file.txt";
    for (auto attempt : {+[](const std::string& p) { platform::readWholeFile(p); },
                         +[](const std::string& p) { platform::replaceFileDurably(p, "x"); },
                         +[](const std::string& p) { platform::FileBeside file(p); }}) {
        try {
            attempt(missing);
            ADD_FAILURE() << "no error for " << missing;
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(missing), std::string::npos) << message;
            EXPECT_NE(message.find(": "), std::string::npos) << "a reason: " << message;
        }
    }
    EXPECT_EQ(platform::openFile(missing, "wb"), nullptr);
}

// The export's way of writing: a hidden file beside the target, filled by its path, then put in
// the target's place; not committed, it goes and the target keeps what it had.
TEST(PlatformFiles, AFileBesideTheTargetTakesItsPlaceOnlyWhenCommitted) {
    const std::string folder = userFolder() + "/beside";
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    const std::string target = folder + "/serial_no \xC8\x99.xlsx";
    platform::replaceFileDurably(target, "old");
    for (const bool commit : {false, true}) {
        platform::FileBeside file(target);
        EXPECT_NE(file.path(), target);
        EXPECT_EQ(std::filesystem::u8path(file.path()).parent_path(),
                  std::filesystem::u8path(target).parent_path());
        std::FILE* f = platform::openFile(file.path(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("new", f);
        std::fclose(f);
        EXPECT_EQ(slurp(target), "old") << "untouched while written";
        if (commit) file.commit();
    }
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(filesIn(folder), 1u);
}

// A workbook the user still has open in a spreadsheet program: its handle stays open, writing.
TEST(PlatformFiles, AFileHeldOpenForWritingIsRead) {
    const std::string path = userFolder() + "/open elsewhere.xlsx";
    std::ofstream writer(std::filesystem::u8path(path), std::ios::binary);
    writer << "PK workbook" << std::flush;
    EXPECT_EQ(platform::readWholeFile(path), "PK workbook");
    writer << " saved again" << std::flush;
    EXPECT_EQ(platform::readWholeFile(path), "PK workbook saved again");
}

// The installed program finds its root certificate beside itself.
TEST(PlatformFiles, TheProgramFolderHoldsTheRunningProgram) {
    const std::filesystem::path folder = std::filesystem::u8path(platform::programFolder());
    ASSERT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder / "platform_test") ||
                std::filesystem::exists(folder / "platform_test.exe"))
        << folder;
}

TEST(PlatformMemory, WipeZeroesExactlyTheBytesGiven) {
    char secret[] = "tav-password";
    platform::wipe(secret + 4, 4);
    EXPECT_EQ(std::string(secret, sizeof secret - 1), std::string("tav-\0\0\0\0word", 12));
    platform::wipe(secret, 0);  // nothing to wipe
    platform::releaseFreedMemory();
}
