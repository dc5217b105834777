#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "data/pg/Password.h"
#include "data/pg/Result.h"
#include "data/pg/Wait.h"

namespace vantrel::pg {

// TLS mode of a connection.
//   Require:    the connection fails unless the server accepts TLS; its certificate is not
//               checked.
//   Prefer:     TLS when the server accepts it, else an unencrypted connection; nothing is
//               checked.
//   VerifyFull: TLS, and the server's certificate must chain to the connection's root
//               certificate and name the host connected to.
enum class SslMode { Require, Prefer, VerifyFull };

struct ConnectionSettings {
    std::string host;
    int port = 0;  // 0 means the PostgreSQL default port, 5432
    std::string database;
    std::string user;
    Password password;  // kept encoded; decoded only while connecting
    SslMode sslMode = SslMode::Require;
    // Bounds on how long a silent or vanished server can hold the program: the whole
    // connection start-up (libpq treats values below 2 as 2), and how long sent data may stay
    // unacknowledged or an idle link may stay unanswered once connected.
    int connectTimeoutSeconds = 10;
    int linkTimeoutSeconds = 30;
    // The PEM file the server's certificate is checked against under VerifyFull (read by libpq
    // at each connect; the user's own files and libpq's environment are never read).
    std::string rootCertificate = {};
    // Requires SCRAM authentication bound to the TLS channel, so that a server that is not the
    // one the password was made for cannot take it, nor ask for it in clear.
    bool channelBinding = false;

    bool operator==(const ConnectionSettings&) const = default;
};

// The connection could not be established (server unreachable, TLS refused, authentication
// failed...). Failures after connecting are plain vantrel::Error.
class ConnectError : public Error {
  public:
    using Error::Error;
};

// The user stopped a statement and the server gave it up (or it never left the program):
// the connection stays usable. Rows handed over before the stop stay handed over.
class StoppedError : public Error {
  public:
    using Error::Error;
};

// The connection was lost while a statement was under way, or was given up after the user
// stopped a statement and the server did not confirm the stop in time.
class LinkLostError : public Error {
  public:
    LinkLostError(const std::string& message, bool requestDelivered, bool stopped = false)
        : Error(message), requestDelivered_(requestDelivered), stopped_(stopped) {}
    // The whole statement had been sent before the link was lost, so the server may have run
    // it to its end; false means the server never had it whole, or said it gave it up, and
    // nothing of it stays.
    bool requestDelivered() const { return requestDelivered_; }
    // The program gave the link up itself, after the user stopped the statement.
    bool stopped() const { return stopped_; }

  private:
    bool requestDelivered_;
    bool stopped_;
};

// How one statement is run.
struct CallOptions {
    // Reads only: when a connection that was already open turns out to be lost, the
    // statement is run once more on a new connection. Never for statements that change data.
    bool readOnly = false;
    // What the user is told is being done while the statement runs (the current activity,
    // else this text, else nothing).
    std::string what;
    // Called once libpq holds its own copy of the statement and its values, before the
    // answer is awaited: the caller may free large values then. Not with readOnly, whose
    // second run needs the values again.
    std::function<void()> sent;
    // When set, the rows come one at a time (libpq's single-row mode: the statement's text
    // and the protocol are those of any other statement, so that it works through a pooler
    // in transaction mode) and each is handed here, a result of one row, as it arrives,
    // instead of being kept: the result the call returns has the columns and no rows. Rows
    // handed over stay handed over when the statement fails or is stopped part way; a
    // read-only statement is not run again once a row has been handed over.
    std::function<void(const PGresult* row)> rows;
};

// One PostgreSQL connection with its settings. Not copyable; statements refer to it.
//
// In disconnected mode the connection is opened when a statement needs it and closed again
// once that statement has fetched all its rows and no other statement is still using it.
// Fetched rows live in pg::Result and stay readable while the connection is closed.
class Connection {
  public:
    Connection() = default;
    explicit Connection(ConnectionSettings settings, bool disconnectedMode = false);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    // Changing a setting of a connected connection closes it; the next use connects anew.
    void setSettings(const ConnectionSettings& settings);
    void setHost(const std::string& host);
    void setPort(int port);
    void setDatabase(const std::string& database);
    void setSslMode(SslMode mode);

    bool disconnectedMode() const { return disconnectedMode_; }

    // Connects when not connected; throws ConnectError with libpq's message. The connection
    // start-up waits through the program's waiter and gives up after connectTimeoutSeconds
    // for each server address tried; the user may stop it.
    void connect();
    void close();
    bool isConnected() const { return conn_ != nullptr; }
    // True when the open connection runs over TLS.
    bool sslInUse() const;
    // The libpq connection while connected (null otherwise), for what this class does not
    // wrap, such as the options in use or the socket.
    PGconn* native() const { return conn_.get(); }

    // Runs sql with $1..$n bound to values (null pointer = SQL NULL) sent as text, fetching
    // every row. Connects first when needed (ConnectError); a statement failure throws Error
    // with the server's message, a lost link LinkLostError. The call waits through the
    // program's waiter; when the user stops it, a cancel request goes to the server and the
    // call ends with the server's answer, or, when none comes within cancelGrace, the
    // connection is given up. In disconnected mode the connection is closed afterwards.
    Result exec(const std::string& sql, const std::vector<const char*>& values,
                const CallOptions& options = {});

    // How long a stopped statement waits for the server to confirm the stop.
    static constexpr std::chrono::milliseconds cancelGrace{3000};

  private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    // Keeps the connection in use while a statement runs; the last one out closes it in
    // disconnected mode.
    class Use;

    void connect(Waiter& waiter);
    // Finds out, without waiting, whether the server has closed an idle connection.
    bool idleLinkLost();
    Result run(const std::string& sql, const std::vector<const char*>& values, Waiter& waiter,
               const std::function<void()>& sent, const std::function<void(const PGresult*)>& rows);

    ConnectionSettings settings_;
    bool disconnectedMode_ = false;
    int users_ = 0;
    std::unique_ptr<PGconn, Finish> conn_;
};

// Removes libpq's environment variables (every name starting with "PG": PGHOST, PGHOSTADDR,
// PGSERVICE, PGOPTIONS, PGDATESTYLE, PGTZ, PGSSLROOTCERT...) from this process. libpq reads
// them for every setting a connection does not give, and PGDATESTYLE, PGTZ and PGGEQO even
// change the session, so the program calls this once at start to connect only as it is built
// to. Not thread-safe: call it before other threads exist.
void forgetLibpqEnvironment();

}  // namespace vantrel::pg
