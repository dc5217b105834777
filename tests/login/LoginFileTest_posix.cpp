// The remembered file's failures that a Linux test can bring about: a file-size limit (a full
// disk) and, also for a test run as root, a read-only folder.
#include <QDir>
#include <QFile>
#include <functional>
#include <memory>

#include "tests/login/RememberedFile.h"
#include "tests/support/FileFaults.h"

using namespace vantrel;
using test::RememberedFile;

namespace {

// The remembered file is a convenience: whatever keeps it from being written or read, the
// user is told (naming the file), the good file is never replaced by a shorter one, and the
// sign-in goes on.
TEST_F(RememberedFile, FileFailuresAreShownWhileTheSignInGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // with a good file written by an earlier press
        const char* reason;             // in the message, after the file's name
        bool keepsTheGoodFile;          // false: there is no file to keep
        std::function<void()> restore = [] {};
    };
    const QString home = configHome.path();
    const QString file = configHome.loginFile();
    std::unique_ptr<test::FileSizeLimit> limit;
    std::unique_ptr<test::FilePermissionsApply> permissions;
    Case cases[] = {
        {"full disk (file-size limit below the new content)",
         [&] { limit = std::make_unique<test::FileSizeLimit>(100); }, "File too large", true,
         [&] { limit.reset(); }},
        {"a folder in the file's place",
         [&] {
             QFile::remove(file);
             QDir().mkpath(file + "/x");
         },
         "Is a directory", false, [&] { QDir(file).removeRecursively(); }},
        {"read-only folder",
         [&] {
             QFile(home).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             permissions = std::make_unique<test::FilePermissionsApply>();
         },
         "Permission denied", true,
         [&] {
             permissions.reset();
             QFile(home).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_TRUE(press("Firma", "ana", "wrong").size() == 1);  // a good file, then the case
        const QByteArray good = fileContent();
        ASSERT_FALSE(good.isEmpty());
        start();
        c.arrange();
        const QStringList shown = press("Firma with a longer name than before", "dan", "dan123");
        c.restore();
        ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();  // the save, then the lookup
        EXPECT_TRUE(shown[0].startsWith("Cannot write " + file + ": " + c.reason))
            << shown[0].toStdString();
        EXPECT_EQ(shown[1], "Companie inexistenta.");
        EXPECT_EQ(dm->glNumeFirma, "Firma with a longer name than before");  // the sign-in went on
        if (c.keepsTheGoodFile) {
            EXPECT_EQ(fileContent(), good);
        }
        EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden),
                  (c.keepsTheGoodFile ? QStringList{"TavDrusk.json"} : QStringList{}));
        QFile::remove(file);
    }

    // Nor does it keep a user out: the sign-in succeeds with the box shown once.
    start();
    QDir().mkpath(file);
    const QStringList shown = press("Firma", "dan", "dan123");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Cannot write " + file)) << shown[0].toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dm->glUser, "dan");
}

}  // namespace
