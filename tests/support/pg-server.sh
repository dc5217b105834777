#!/usr/bin/env bash
# Throwaway PostgreSQL for tests and the demo.
#   pg-server.sh start DIR [--no-tls]   initialise and start a server in DIR; prints its port
#   pg-server.sh stop DIR               stop it and remove DIR
# The server listens on a free loopback port. With TLS (the default) it uses a self-signed
# certificate made here (DIR/server.crt). The superuser "postgres" connects from loopback without a password;
# every other role authenticates with scram-sha-256 (over TLS or plain, as the client asks).
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?directory}
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL server binaries not found (apt-get install postgresql)" >&2; exit 1; }
as_pg=()
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u postgres --); fi

case "$cmd" in
start)
    tls=on
    [ "${3:-}" = "--no-tls" ] && tls=off
    mkdir -p "$dir"
    # The server runs as postgres: the parent folder must let it through.
    [ "$(id -u)" = 0 ] && chmod o+x "$(dirname "$dir")"
    dir=$(cd "$dir" && pwd)
    [ "$(id -u)" = 0 ] && chown postgres: "$dir" && chmod 700 "$dir"
    "${as_pg[@]}" "$pgbin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    if [ "$tls" = on ]; then
        # Names the loopback address too, so that a client that checks the certificate
        # against its own copy (sslmode=verify-full) accepts it for 127.0.0.1.
        openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj /CN=localhost \
            -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
            -keyout "$dir/server.key" -out "$dir/server.crt" >/dev/null 2>&1
        chmod 600 "$dir/server.key"
        [ "$(id -u)" = 0 ] && chown postgres: "$dir/server.key" "$dir/server.crt"
    fi
    cat > "$dir/data/pg_hba.conf" <<HBA
local all all trust
host all postgres 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
HBA
    for attempt in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        cat > "$dir/data/postgresql.auto.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
ssl = $tls
ssl_cert_file = '$dir/server.crt'
ssl_key_file = '$dir/server.key'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
shared_buffers = 128MB
log_min_messages = warning
CONF
        if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
            echo "$port" > "$dir/port"
            echo "$port"
            exit 0
        fi
    done
    cat "$dir/server.log" >&2
    exit 1
    ;;
stop)
    if [ -d "$dir/data" ]; then
        "${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR [--no-tls]" >&2
    exit 2
    ;;
esac
