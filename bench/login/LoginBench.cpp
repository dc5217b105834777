// Signs in N times (default 100; first argument) through the sign-in dialog's Login button,
// offscreen, against a throwaway PostgreSQL with TLS that holds the directory and the demo
// company (data/sql), as user "ana" of company "DEMO" (the company stores password digests).
// Each sign-in is that of a freshly started program: a new data module and a new dialog, so
// the directory connection is opened too. Prints the median, minimum and maximum time of a
// successful press of Login (remembered file, directory lookup, the four checks, the
// particulars), the time of one bare libpq TLS connection with the same account for
// comparison, and how many server connections one sign-in opens, as the server counts them
// (pg_stat_database.sessions of the directory and of the company database).
// With --workstations it signs in many workstations at once against servers given to it
// instead (see "Many workstations at once" below; bench/login/pgbouncer.sh runs it so).
#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/BuiltInSettings.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "tests/login/SignInDatabases.h"

using namespace vantrel;
using test::PgServer;
using Clock = std::chrono::steady_clock;

namespace {

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// One value of a query run as the superuser.
std::string adminValue(const PgServer& server, const std::string& sql) {
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(server.adminConninfo().c_str()),
                                                    PQfinish);
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn.get(), sql.c_str()), PQclear);
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) != 1) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(conn.get()));
        std::exit(1);
    }
    return PQgetvalue(res.get(), 0, 0);
}

// Sessions the server has counted in db, once every session of the tav account has ended and
// its statistics have been written.
long sessionsOf(const PgServer& server, const std::string& db) {
    const std::string active = "select count(*) from pg_stat_activity where usename = 'tav'";
    for (int i = 0; i < 200 && adminValue(server, active) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string sql = "select sessions from pg_stat_database where datname = '" + db + "'";
    std::string last = adminValue(server, sql);
    for (int stable = 0; stable < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = adminValue(server, sql);
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    return std::stol(last);
}

// --- Many workstations at once ---------------------------------------------------------------
//
// login_bench --workstations N --host H --port P [--server-port S] [--company-tls MODE]
//             [--root-cert FILE] [--directory DB]
// starts N copies of this program, each a workstation that signs in once through the sign-in
// dialog (a data module and a dialog of its own: directory connection, company lookup, company
// connection, the checks, the particulars) against the servers at H:P, as DEMO/ana, with the
// password of the role tav taken from VANTREL_BENCH_TAV_PASSWORD. Every copy is started and
// has its dialog filled in before any presses Login; then all press it at the same moment and
// stay signed in (the directory connection open) until the last has finished. Prints how many
// signed in, the failures with their messages, the time from the common start to the last
// sign-in, the spread of the single sign-ins and, given the server's own port S (superuser
// "postgres" without a password from loopback), the most client sessions the server held at
// once, sampled every 2 ms.

struct WorkstationOptions {
    int count = 0;
    std::string host = "127.0.0.1";
    int port = 5432;
    int serverPort = 0;
    std::string directory = "tav_mob";
    std::string companyTls = "require";
    std::string rootCertificate;
};

pg::SslMode sslModeNamed(const std::string& name) {
    if (name == "prefer") return pg::SslMode::Prefer;
    if (name == "verify-full") return pg::SslMode::VerifyFull;
    return pg::SslMode::Require;
}

void writeLine(int fd, std::string line) {
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    // One write of less than PIPE_BUF bytes: the lines of all workstations arrive whole.
    if (line.size() > 4000) line = line.substr(0, 3999) + '\n';
    const ssize_t written = write(fd, line.data(), line.size());
    static_cast<void>(written);
}

// Blocks until every writer of fd has closed it.
void waitForClose(int fd) {
    char c;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// One workstation: standard input closes to start the sign-in, descriptor 3 to end the program;
// standard output carries "ready", then "ok MS CPU" or "failed MS CPU MESSAGE" (the time the
// press of Login took and the processor time this program used meanwhile, in milliseconds).
int runWorkstation(const WorkstationOptions& options, char* program) {
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QApplication app(qtArgc, qtArgv);
    test::TemporaryConfigHome configHome;
    BuiltInSettings builtIn;
    builtIn.directoryHost = options.host;
    builtIn.directoryPort = options.port;
    builtIn.companyHost = options.host;
    builtIn.password = qgetenv("VANTREL_BENCH_TAV_PASSWORD").toStdString();
    builtIn.companySsl = sslModeNamed(options.companyTls);
    if (!options.rootCertificate.empty()) {
        builtIn.rootCertificate = options.rootCertificate;
        builtIn.directorySsl = pg::SslMode::VerifyFull;
    }
    TdmCon dm(builtIn);
    dm.conTavMob.setDatabase(options.directory);
    TfrmLogin dialog(dm);
    dialog.show();
    dialog.findChild<QLineEdit*>("Edit1")->setText("DEMO");
    dialog.findChild<QLineEdit*>("Edit2")->setText("ana");
    dialog.findChild<QLineEdit*>("Edit3")->setText("ana123");
    QPushButton* login = dialog.findChild<QPushButton*>("Button1");
    ui::ErrorRecorder errors;
    writeLine(1, "ready");
    waitForClose(0);
    const double cpuStart = processCpuMilliseconds();
    const Clock::time_point start = Clock::now();
    login->click();
    const double ms = milliseconds(Clock::now() - start);
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.1f %.1f", ms, processCpuMilliseconds() - cpuStart);
    const bool ok = errors.texts().isEmpty() && dialog.result() == QDialog::Accepted;
    if (ok)
        writeLine(1, std::string("ok ") + figure);
    else
        writeLine(1, std::string("failed ") + figure + " " +
                         (errors.texts().isEmpty() ? std::string("(no message)")
                                                   : errors.texts().join(" | ").toStdString()));
    waitForClose(3);
    return ok ? 0 : 1;
}

// Lines of a descriptor, one at a time.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool next(std::string& line) {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer_.append(chunk, std::size_t(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

// The most client sessions the server holds at once (all of them, and those of the role tav),
// sampled on a superuser connection of its own (counted among all) until stopped.
class SessionSampler {
  public:
    explicit SessionSampler(const std::string& conninfo)
        : conn_(PQconnectdb(conninfo.c_str()), PQfinish) {
        if (PQstatus(conn_.get()) != CONNECTION_OK) {
            std::fprintf(stderr, "sampler: %s", PQerrorMessage(conn_.get()));
            std::exit(1);
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~SessionSampler() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int peakAll() const { return peakAll_; }
    int peakTav() const { return peakTav_; }
    long samples() const { return samples_; }
    std::string value(const char* sql) {
        std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn_.get(), sql), PQclear);
        return PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) == 1
                   ? PQgetvalue(res.get(), 0, 0)
                   : "?";
    }

  private:
    void sample() {
        std::unique_ptr<PGresult, void (*)(PGresult*)> res(
            PQexec(conn_.get(),
                   "select count(*), count(*) filter (where usename = 'tav') "
                   "from pg_stat_activity where backend_type = 'client backend'"),
            PQclear);
        if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) return;
        peakAll_ = std::max(peakAll_.load(), std::atoi(PQgetvalue(res.get(), 0, 0)));
        peakTav_ = std::max(peakTav_.load(), std::atoi(PQgetvalue(res.get(), 0, 1)));
        ++samples_;
    }
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> peakAll_{0}, peakTav_{0};
    std::atomic<long> samples_{0};
};

int runWorkstations(const WorkstationOptions& options, char* program) {
    int go[2], end[2], results[2];
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(end, O_CLOEXEC) != 0 || pipe2(results, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    std::vector<std::string> args = {program,         "--workstation",
                                     "--host",        options.host,
                                     "--port",        std::to_string(options.port),
                                     "--directory",   options.directory,
                                     "--company-tls", options.companyTls};
    if (!options.rootCertificate.empty()) {
        args.push_back("--root-cert");
        args.push_back(options.rootCertificate);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], 0);
    posix_spawn_file_actions_adddup2(&actions, results[1], 1);
    posix_spawn_file_actions_adddup2(&actions, end[0], 3);
    std::vector<pid_t> children;
    const Clock::time_point spawnStart = Clock::now();
    for (int i = 0; i < options.count; ++i) {
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        if (rc != 0) {
            std::fprintf(stderr, "cannot start workstation %d: %s\n", i + 1, std::strerror(rc));
            break;
        }
        children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(go[0]);
    close(end[0]);
    close(results[1]);

    LineReader reader(results[0]);
    std::string line;
    int ready = 0;
    while (ready < int(children.size()) && reader.next(line))
        if (line == "ready") ++ready;
    const double startUp = milliseconds(Clock::now() - spawnStart);

    std::optional<SessionSampler> sampler;
    if (options.serverPort > 0)
        sampler.emplace("host=" + options.host + " port=" + std::to_string(options.serverPort) +
                        " user=postgres dbname=postgres sslmode=disable connect_timeout=10");

    const Clock::time_point start = Clock::now();
    close(go[1]);                    // every workstation presses Login
    std::vector<double> times, cpu;  // of the sign-ins; the processor time of all answers
    std::map<std::string, int> failures;
    double allIn = 0;
    int answered = 0;
    while (answered < ready && reader.next(line)) {
        char* rest = nullptr;
        if (line.rfind("ok ", 0) == 0) {
            times.push_back(std::strtod(line.c_str() + 3, &rest));
            cpu.push_back(std::strtod(rest, nullptr));
            allIn = milliseconds(Clock::now() - start);
            ++answered;
        } else if (line.rfind("failed ", 0) == 0) {
            std::strtod(line.c_str() + 7, &rest);
            cpu.push_back(std::strtod(rest, &rest));
            ++failures[*rest == ' ' ? std::string(rest + 1) : std::string()];
            ++answered;
        }
    }
    const double lastAnswer = milliseconds(Clock::now() - start);
    std::string maxConnections = "?";
    if (sampler) {
        sampler->finish();
        maxConnections = sampler->value("show max_connections");
    }
    close(end[1]);  // every workstation ends
    int crashed = 0;
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) ++crashed;
    }
    close(results[0]);

    const int failed = int(children.size()) - int(times.size());
    std::printf("%d workstations signing in at once (DEMO/ana) through %s:%d, company TLS %s\n",
                options.count, options.host.c_str(), options.port, options.companyTls.c_str());
    std::printf("  started and ready         %d of %d in %.1f s\n", ready, options.count,
                startUp / 1000);
    std::printf("  signed in                 %zu\n", times.size());
    std::printf("  failed                    %d%s\n", failed,
                crashed ? (" (" + std::to_string(crashed) + " ended abnormally)").c_str() : "");
    for (const auto& [message, count] : failures)
        std::printf("    %4d x %s\n", count, message.c_str());
    if (!times.empty()) {
        const Spread s = spread(times);
        std::printf("  all signed in after       %.2f s (last answer after %.2f s)\n", allIn / 1000,
                    lastAnswer / 1000);
        std::printf("  one sign-in               median %.0f ms   min %.0f ms   max %.0f ms\n",
                    s.median, s.min, s.max);
    }
    if (!cpu.empty()) {
        const Spread c = spread(cpu);
        double total = 0;
        for (double v : cpu) total += v;
        std::printf("  workstations' CPU time    %.1f s in all, median %.0f ms per sign-in\n",
                    total / 1000, c.median);
    }
    if (sampler)
        std::printf(
            "  server sessions at most   %d (of which tav %d; max_connections %s; %ld "
            "samples, the sampler's own session counted)\n",
            sampler->peakAll(), sampler->peakTav(), maxConnections.c_str(), sampler->samples());
    return failed == 0 && ready == options.count ? 0 : 1;
}

bool parseWorkstationOptions(int argc, char** argv, WorkstationOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--workstation") continue;
        if (!hasValue) return false;
        const std::string value = argv[++i];
        if (arg == "--workstations")
            options.count = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--host")
            options.host = value;
        else if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--server-port")
            options.serverPort = std::atoi(value.c_str());
        else if (arg == "--directory")
            options.directory = value;
        else if (arg == "--company-tls")
            options.companyTls = value;
        else if (arg == "--root-cert")
            options.rootCertificate = value;
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--workstations") == 0 ||
                     std::strcmp(argv[1], "--workstation") == 0)) {
        WorkstationOptions options;
        if (!parseWorkstationOptions(argc, argv, options)) {
            std::fprintf(stderr,
                         "usage: %s --workstations N --host H --port P [--server-port S] "
                         "[--directory DB] [--company-tls prefer|require|verify-full] "
                         "[--root-cert FILE]\n",
                         argv[0]);
            return 2;
        }
        return std::strcmp(argv[1], "--workstation") == 0 ? runWorkstation(options, argv[0])
                                                          : runWorkstations(options, argv[0]);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    test::TemporaryConfigHome configHome;  // the remembered sign-in file goes here

    // The directory and the demo company, as scripts/demo.sh loads them; the demo enables the
    // application "Vantrel", so this program's own name is enabled for ana as well.
    const PgServer& server = PgServer::tls();
    const std::string directoryDb = test::createDirectory(server);
    server.execFile(directoryDb, test::sqlFile("demo-directory.sql"));
    const std::string companyDb = server.createDatabase("company");
    for (const char* file : {"company.sql", "import.sql", "demo.sql"})
        server.execFile(companyDb, test::sqlFile(file));
    const std::string application = test::quoted(ui::applicationName().toStdString());
    server.exec(directoryDb, "update m_firma set ip = " + test::quoted(server.host()) +
                                 ", port = " + std::to_string(server.port()) +
                                 ", db_name = " + test::quoted(companyDb));
    server.exec(companyDb,
                "insert into aplicatie_mob (aplicatie_mob, activ) values (" + application +
                    ", true); insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol) "
                    "values (" +
                    application + ", 'ana', 'admin');");

    const long directoryBefore = sessionsOf(server, directoryDb);
    const long companyBefore = sessionsOf(server, companyDb);
    std::vector<double> signIn;
    for (int i = 0; i < runs; ++i) {
        TdmCon dm(test::builtInFor(server));
        dm.conTavMob.setDatabase(directoryDb);
        TfrmLogin dialog(dm);
        dialog.show();
        dialog.findChild<QLineEdit*>("Edit1")->setText("DEMO");
        dialog.findChild<QLineEdit*>("Edit2")->setText("ana");
        dialog.findChild<QLineEdit*>("Edit3")->setText("ana123");
        QPushButton* login = dialog.findChild<QPushButton*>("Button1");
        ui::ErrorRecorder errors;
        const Clock::time_point start = Clock::now();
        login->click();
        signIn.push_back(milliseconds(Clock::now() - start));
        if (!errors.texts().isEmpty() || dialog.result() != QDialog::Accepted) {
            std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(errors.texts().join(" | ")));
            return 1;
        }
    }
    const double directoryConnections =
        double(sessionsOf(server, directoryDb) - directoryBefore) / runs;
    const double companyConnections = double(sessionsOf(server, companyDb) - companyBefore) / runs;

    // One bare TLS connection of the same account, for comparison.
    const std::string info = "host=" + server.host() + " port=" + std::to_string(server.port()) +
                             " dbname=" + companyDb +
                             " user=tav password=" + PgServer::tavPassword + " sslmode=require";
    std::vector<double> connect;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(info.c_str()), PQfinish);
        if (PQstatus(conn.get()) != CONNECTION_OK || !PQsslInUse(conn.get())) {
            std::fprintf(stderr, "bare connection: %s", PQerrorMessage(conn.get()));
            return 1;
        }
        connect.push_back(milliseconds(Clock::now() - start));
    }

    const Spread s = spread(signIn), c = spread(connect);
    std::printf("sign-in (fresh start, DEMO/ana, loopback, TLS), %d runs\n", runs);
    std::printf("  successful sign-in        median %7.2f ms   min %7.2f ms   max %7.2f ms\n",
                s.median, s.min, s.max);
    std::printf("  bare libpq TLS connection median %7.2f ms   min %7.2f ms   max %7.2f ms\n",
                c.median, c.min, c.max);
    std::printf("  connections per sign-in   %.2f (directory %.2f, company %.2f)\n",
                directoryConnections + companyConnections, directoryConnections,
                companyConnections);
    return 0;
}
