#!/usr/bin/env bash
# Many workstations behind pgbouncer: starts a throwaway PostgreSQL with TLS holding the demo
# directory (tav_mob) and company (tav1) with max_connections = 20, starts pgbouncer in front of
# it with the configuration the README shows (transaction pooling, TLS from the clients to
# pgbouncer and from pgbouncer to the server, checked against the server's certificate, SCRAM
# for the role tav), points the company's directory row at pgbouncer, and runs
#   login_bench --workstations N
# through pgbouncer: N workstations press Login at the same moment (DEMO/ana). Prints
# login_bench's figures (signed in, failures, time to sign all in, the server's peak session
# count), the servers' processor time, pgbouncer's logins and server connections with their TLS
# and its transaction statistics, what a client that requires channel binding gets from
# pgbouncer, and the warnings and errors of pgbouncer's and the server's logs. Both servers are
# stopped and their folder removed however the script ends.
#
#   bench/login/pgbouncer.sh LOGIN_BENCH [N] [--direct]     (N defaults to 200)
#
# --direct sends the workstations to the server itself instead (pgbouncer still runs), to see
# what the same server does without it.
#
# LOGIN_BENCH is the built program, e.g. build-release/bench/login/login_bench. Needs pgbouncer
# (apt-get install pgbouncer) and the PostgreSQL server (tests/support/pg-server.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
bench=${1:?usage: pgbouncer.sh LOGIN_BENCH [N] [--direct]}
workstations=${2:-200}
direct=${3:-}
[ -x "$bench" ] || { echo "$bench: not a program" >&2; exit 2; }
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")
command -v pgbouncer >/dev/null || { echo "pgbouncer not found (apt-get install pgbouncer)" >&2; exit 1; }
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_pg=()
[ "$(id -u)" = 0 ] && as_pg=(runuser -u postgres --)

tmp=$(mktemp -d /tmp/vantrel-pgbouncer.XXXXXX)
chmod 755 "$tmp"
server=$tmp/server
bouncer=$tmp/pgbouncer

# Stops pgbouncer (by the process id it wrote) and the server, and removes their folder.
stop_servers() {
    local pid
    pid=$(cat "$bouncer/pgbouncer.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    bash "$source_dir/scripts/demo-server.sh" stop "$server" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
stop_all() {
    local status=$?
    stop_servers
    exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT TERM
# A guard, deaf to the terminal's signals, stops both should this script be killed outright.
script_pid=$$
(
    trap '' INT TERM HUP
    while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
    [ -d "$tmp" ] && stop_servers
) </dev/null >/dev/null 2>&1 &

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The server: the demo databases, then max_connections lowered to 20 (3 of them kept for
# superusers, as by default).
port=$(bash "$source_dir/scripts/demo-server.sh" start "$server" 2>"$tmp/setup.log") ||
    { cat "$tmp/setup.log" >&2; exit 1; }
tav_password=$(bash "$source_dir/scripts/demo-server.sh" password)
admin="host=127.0.0.1 port=$port user=postgres sslmode=disable"
sql() { psql -X -q -At -v ON_ERROR_STOP=1 "$admin dbname=$1" -c "$2"; }
sql postgres "ALTER SYSTEM SET max_connections = 20" >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 60 restart >/dev/null

# pgbouncer's own folder, certificate (for 127.0.0.1) and account list: the role's SCRAM
# secret as the server stores it, so that pgbouncer checks the client's password without
# holding it and signs in to the server with the client's proof.
mkdir -p "$bouncer"
openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj /CN=127.0.0.1 \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$bouncer/pgbouncer.key" -out "$bouncer/pgbouncer.crt" >/dev/null 2>&1
cp "$server/server.crt" "$bouncer/server-root.crt"
sql postgres "SELECT format('\"%s\" \"%s\"', rolname, rolpassword) FROM pg_authid WHERE rolname = 'tav'" \
    >"$bouncer/userlist.txt"
chmod 600 "$bouncer/pgbouncer.key" "$bouncer/userlist.txt"
bport=$(free_port)
cat >"$bouncer/pgbouncer.ini" <<INI
[databases]
tav_mob = host=127.0.0.1 port=$port dbname=tav_mob
tav1 = host=127.0.0.1 port=$port dbname=tav1

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $bport
unix_socket_dir =
pidfile = $bouncer/pgbouncer.pid
logfile = $bouncer/pgbouncer.log

auth_type = scram-sha-256
auth_file = $bouncer/userlist.txt

pool_mode = transaction
max_client_conn = 1000
default_pool_size = 8
max_db_connections = 8
max_user_connections = 16
reserve_pool_size = 0

client_tls_sslmode = require
client_tls_cert_file = $bouncer/pgbouncer.crt
client_tls_key_file = $bouncer/pgbouncer.key

server_tls_sslmode = verify-full
server_tls_ca_file = $bouncer/server-root.crt

; Not in the README's configuration: lets this script read SHOW STATS as tav.
stats_users = tav
INI
[ "$(id -u)" = 0 ] && chown -R postgres: "$bouncer"
# Every client and server connection is a descriptor: max_client_conn needs as many and more.
"${as_pg[@]}" sh -c 'ulimit -n 4096 && exec pgbouncer -d -q "$0"' "$bouncer/pgbouncer.ini"
for _ in $(seq 100); do [ -s "$bouncer/pgbouncer.pid" ] && break; sleep 0.1; done
bouncer_pid=$(cat "$bouncer/pgbouncer.pid" 2>/dev/null || true)
[ -n "$bouncer_pid" ] || { cat "$bouncer/pgbouncer.log" >&2; exit 1; }
for _ in $(seq 100); do pg_isready -q -h 127.0.0.1 -p "$bport" -U tav -d tav_mob && break; sleep 0.1; done

# The company's row leads through pgbouncer too; the bench's own name is an application of the
# demo company, enabled for ana.
target=$bport
[ "$direct" = --direct ] && target=$port
sql tav_mob "UPDATE m_firma SET ip = '127.0.0.1', port = $target" >/dev/null
sql tav1 "INSERT INTO aplicatie_mob (aplicatie_mob, activ) VALUES ('login_bench', true);
          INSERT INTO aplicatie_mob_emitent (aplicatie_mob, emitent, rol)
          VALUES ('login_bench', 'ana', 'admin')" >/dev/null

echo "PostgreSQL 127.0.0.1:$port (max_connections $(sql postgres 'SHOW max_connections')," \
    "superuser_reserved_connections $(sql postgres 'SHOW superuser_reserved_connections'))," \
    "$(pgbouncer --version | head -n 1) 127.0.0.1:$bport"
# The workstations' own runtime folder (Qt asks for one).
mkdir -m 700 "$tmp/runtime"
status=0
XDG_RUNTIME_DIR=$tmp/runtime VANTREL_BENCH_TAV_PASSWORD=$tav_password QT_QPA_PLATFORM=offscreen \
    "$bench" --workstations "$workstations" --host 127.0.0.1 --port "$target" \
    --server-port "$port" --company-tls require || status=$?

# Processor seconds of a process (with its ended children's when asked), from /proc.
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" -v with_children="${2:-}" \
        '{ sub(/^.*\) /, ""); t = $12 + $13; if (with_children) t += $14 + $15; printf "%.2f", t / hz }' \
        "/proc/$1/stat"
}
postmaster=$(head -n 1 "$server/data/postmaster.pid")
backends=0
for pid in $(pgrep -P "$postmaster" || true); do
    backends=$(awk -v a="$backends" -v b="$(cpu_seconds "$pid" 2>/dev/null || echo 0)" 'BEGIN { printf "%.2f", a + b }')
done
echo "Processor time of the servers over the whole run: pgbouncer $(cpu_seconds "$bouncer_pid") s," \
    "PostgreSQL $(awk -v a="$(cpu_seconds "$postmaster" children)" -v b="$backends" 'BEGIN { printf "%.2f", a + b }') s"
echo "pgbouncer's client logins (by database and TLS) and server connections:"
{
    grep -E 'login attempt: db=tav' "$bouncer/pgbouncer.log" |
        sed -E 's/.*login attempt: (db=[^ ]+) user=[^ ]+ (tls=[^ ]+).*/client login \1 \2/'
    grep -E 'new connection to server|SSL established' "$bouncer/pgbouncer.log" |
        sed -E 's/.*: ([^/]+)\/[^ ]+ (new connection to server|SSL established: [^ ]+).*/server \1: \2/'
} | sort | uniq -c | sed 's/^ */  /'
echo "pgbouncer's SHOW STATS (times in microseconds; wait: clients waiting for a server session):"
PGPASSWORD=$tav_password psql -X -A -F ' ' \
    "host=127.0.0.1 port=$bport dbname=pgbouncer user=tav sslmode=require" -c "SHOW STATS" 2>&1 |
    awk 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
         $1 ~ /^tav/ { printf "  %-8s transactions %d, queries %d, transaction time %d, wait time %d (avg %d per transaction)\n",
                       $1, $col["total_xact_count"], $col["total_query_count"], $col["total_xact_time"],
                       $col["total_wait_time"], $col["total_wait_time"] / ($col["total_xact_count"] ? $col["total_xact_count"] : 1) }' || true
echo "A client that requires channel binding (as a build with a root certificate does), through pgbouncer:"
PGPASSWORD=$tav_password psql -X -At \
    "host=127.0.0.1 port=$bport dbname=tav_mob user=tav sslmode=verify-full sslrootcert=$bouncer/pgbouncer.crt channel_binding=require" \
    -c "SELECT 'connected'" 2>&1 | sed 's/^/  /' || true
echo "The same without channel binding (and whether the session pgbouncer runs it on has TLS):"
PGPASSWORD=$tav_password psql -X -At \
    "host=127.0.0.1 port=$bport dbname=tav_mob user=tav sslmode=verify-full sslrootcert=$bouncer/pgbouncer.crt" \
    -c "SELECT 'connected, TLS ' || ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()" 2>&1 | sed 's/^/  /' || true

echo "pgbouncer's warnings and errors:"
grep -E ' (WARNING|ERROR|FATAL) ' "$bouncer/pgbouncer.log" |
    sed -E 's/^.* (WARNING|ERROR|FATAL) /\1 /; s/0x[0-9a-f]+/0x./g; s/@127\.0\.0\.1:[0-9]+/@127.0.0.1/g' |
    sort | uniq -c | sort -rn | head -n 20 || true
echo "The server's warnings and errors:"
grep -E '(WARNING|ERROR|FATAL|PANIC):' "$server/server.log" | sed -E 's/^[^]]*\] //' |
    sort | uniq -c | sort -rn | head -n 20 || true
exit "$status"
