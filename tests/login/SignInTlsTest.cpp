// TLS of the sign-in as the program may be built: the directory connection verified against a
// root certificate (verify-full with channel binding), the company connection in each of its
// modes, against the real server, a server with another certificate and a proxy that strips
// TLS.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "tests/login/SignInDatabases.h"
#include "tests/support/QtApp.h"
#include "tests/support/TcpProxy.h"

using namespace vantrel;
using test::PgServer;

namespace {

class SignInTls : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::qtApp();
        const PgServer& s = PgServer::tls();
        directoryDb = test::createDirectory(s);
        companyDb = test::createCompany(s, ui::applicationName().toStdString());
        test::registerCompany(s, directoryDb, "Firma", s, companyDb);
        // A certificate of the same name from someone else: what a rogue server presents.
        otherCert = s.makeForeignCertificate();
    }

    // One run of a program built with these TLS settings, its directory at directoryHost:port.
    struct Run {
        Run(BuiltInSettings builtIn, const std::string& directoryDb) : dm(builtIn) {
            dm.conTavMob.setDatabase(directoryDb);
            dialog = std::make_unique<TfrmLogin>(dm);
            dialog->show();
        }
        QStringList press(const char* company) {
            dialog->findChild<QLineEdit*>("Edit1")->setText(company);
            dialog->findChild<QLineEdit*>("Edit2")->setText("dan");
            dialog->findChild<QLineEdit*>("Edit3")->setText("dan123");
            dialog->setResult(QDialog::Rejected);
            ui::ErrorRecorder recorder;
            dialog->findChild<QPushButton*>("Button1")->click();
            return recorder.texts();
        }
        bool accepted() const { return dialog->result() == QDialog::Accepted; }
        TdmCon dm;
        std::unique_ptr<TfrmLogin> dialog;
    };

    static BuiltInSettings built(const std::string& rootCertificate, pg::SslMode company) {
        BuiltInSettings b = test::builtInFor(PgServer::tls());
        b.rootCertificate = rootCertificate;
        b.directorySsl = rootCertificate.empty() ? pg::SslMode::Require : pg::SslMode::VerifyFull;
        b.companySsl = company;
        return b;
    }

    static inline std::string directoryDb, companyDb, otherCert;
    test::TemporaryConfigHome configHome;
};

TEST_F(SignInTls, TheDirectoryIsVerifiedAgainstTheBuiltInRootCertificate) {
    const std::string right = PgServer::tls().certificateFile();
    {
        Run run(built(right, pg::SslMode::Prefer), directoryDb);
        EXPECT_TRUE(run.press("Firma").isEmpty());
        EXPECT_TRUE(run.accepted());
        EXPECT_TRUE(run.dm.conTavMob.sslInUse());
        EXPECT_EQ(std::string(PQsslAttribute(run.dm.conTavMob.native(), "protocol")).substr(0, 4),
                  "TLSv");
    }
    {
        Run run(built(otherCert, pg::SslMode::Prefer), directoryDb);
        const QStringList shown = run.press("Firma");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_NE(shown[0].indexOf("certificate verify failed"), -1) << shown[0].toStdString();
        EXPECT_FALSE(run.accepted());
        EXPECT_FALSE(run.dm.conTavMob.isConnected());
    }
    {
        // A root certificate that is not there is libpq's error too, never an unchecked link.
        Run run(built(otherCert + ".missing", pg::SslMode::Prefer), directoryDb);
        const QStringList shown = run.press("Firma");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_NE(shown[0].indexOf("root certificate file"), -1) << shown[0].toStdString();
        EXPECT_FALSE(run.accepted());
    }
}

TEST_F(SignInTls, AProxyThatRefusesTlsIsRefusedUnlessTheCompanyOnlyPrefersTls) {
    const PgServer& server = PgServer::tls();
    test::TcpProxy proxy(server.host(), server.port(), test::TcpProxy::Tls::Refuse);
    // The company's server as the directory gives it: behind the proxy.
    server.exec(directoryDb,
                "insert into m_firma (nume_firma, ip, port, db_name, activ, m_site) values "
                "('Firma Proxy', '" +
                    server.host() + "', " + std::to_string(proxy.port()) + ", '" + companyDb +
                    "', true, false);");
    const std::string right = server.certificateFile();
    struct Case {
        pg::SslMode company;
        bool signsIn;
    } cases[] = {{pg::SslMode::Prefer, true},
                 {pg::SslMode::Require, false},
                 {pg::SslMode::VerifyFull, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.company));
        Run run(built(right, c.company), directoryDb);
        const QStringList shown = run.press("Firma Proxy");
        EXPECT_EQ(run.accepted(), c.signsIn);
        if (c.signsIn) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_NE(shown[0].indexOf("server does not support SSL, but SSL was required"), -1)
                << shown[0].toStdString();
            EXPECT_EQ(run.dm.glUser, "");
        }
    }
    EXPECT_GE(proxy.refusedTlsRequests(), 3);

    // The directory behind the proxy is refused even as built by default (require).
    BuiltInSettings viaProxy = built("", pg::SslMode::Prefer);
    viaProxy.directoryHost = server.host();
    viaProxy.directoryPort = proxy.port();
    Run run(viaProxy, directoryDb);
    const QStringList shown = run.press("Firma");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown[0].indexOf("server does not support SSL, but SSL was required"), -1)
        << shown[0].toStdString();
}

// The company connection, built to verify its server, also requires channel binding: a server
// with the right certificate that asks for the password in clear is refused before the
// password is sent, and a server that authenticates with SCRAM signs in.
TEST_F(SignInTls, AVerifiedCompanyServerMustBindTheChannelToThePassword) {
    const PgServer& server = PgServer::tls();
    const std::string app = ui::applicationName().toStdString();
    const std::string cleartextDb = test::createCompany(server, app);
    const std::string otherCleartextDb = test::createCompany(server, app);
    test::registerCompany(server, directoryDb, "Firma Clar", server, cleartextDb);
    test::registerCompany(server, directoryDb, "Firma Clar 2", server, otherCleartextDb);
    test::askForCleartextPassword(server, cleartextDb);
    test::askForCleartextPassword(server, otherCleartextDb);
    // The superuser's sessions that made the databases are counted already.
    const int made = test::authenticatedSessions(server, cleartextDb),
              otherMade = test::authenticatedSessions(server, otherCleartextDb);
    const std::string right = server.certificateFile();
    {
        Run run(built(right, pg::SslMode::VerifyFull), directoryDb);
        EXPECT_TRUE(run.dm.conTav.settings().channelBinding);
        const QStringList shown = run.press("Firma Clar");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].toStdString(),
                  "connection to server at \"" + server.host() + "\", port " +
                      std::to_string(server.port()) +
                      " failed: channel binding required but not supported by server's "
                      "authentication request.");
        EXPECT_FALSE(run.accepted());
        EXPECT_EQ(run.dm.glUser, "");
        EXPECT_EQ(run.dm.glUserPass, "");
    }
    {
        Run run(built(right, pg::SslMode::VerifyFull), directoryDb);
        const QStringList shown = run.press("Firma");
        EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        EXPECT_TRUE(run.accepted());
        EXPECT_EQ(run.dm.glUser, "dan");
    }
    {
        // Built without the check, the program gives the same kind of server its password.
        Run run(built(right, pg::SslMode::Require), directoryDb);
        EXPECT_FALSE(run.dm.conTav.settings().channelBinding);
        const QStringList shown = run.press("Firma Clar 2");
        EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        EXPECT_TRUE(run.accepted());
    }
    // The server counts a session once it has taken a password; the sessions of the sign-in
    // made last are counted first, and the refused server has none: it never had the password
    // (tav's, which it would have taken), nor the user's.
    for (int i = 0; i < 500 && test::authenticatedSessions(server, otherCleartextDb) == otherMade;
         ++i)
        QThread::msleep(10);
    EXPECT_GT(test::authenticatedSessions(server, otherCleartextDb), otherMade);
    EXPECT_EQ(test::authenticatedSessions(server, cleartextDb), made);
}

}  // namespace
