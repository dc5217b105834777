#!/usr/bin/env bash
# The demo's database server: a throwaway PostgreSQL 15 with TLS on a free loopback port, holding
# the directory database tav_mob (with the companies DEMO and DEMO PLAIN registered at this
# server) and the demo company database tav1, owned by the program's database account tav.
#
#   demo-server.sh start DIR [ROWS]   start the server in DIR, load the data; prints the port
#   demo-server.sh stop DIR           stop the server and remove DIR
#   demo-server.sh password           prints the password of the account tav
#
# ROWS (at least the 5000 of data/sql/demo.sql) fills the register up to that many serial
# numbers, the rows past 5000 copies of the first 5000 under new numbers (SN and seven digits,
# eight from ten million rows on). Progress goes to stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
# The server listens on loopback only and is removed when the demo ends, so a fixed password
# does.
tav_password=vantrel-demo

case "${1:-}" in
start)
    dir=${2:?usage: demo-server.sh start DIR [ROWS]}
    rows=${3:-5000}
    [[ "$rows" =~ ^[0-9]{1,8}$ ]] || { echo "ROWS must be a number under 100 000 000" >&2; exit 2; }
    echo "Starting a throwaway PostgreSQL with TLS in $dir" >&2
    port=$(bash "$source_dir/tests/support/pg-server.sh" start "$dir")
    echo "PostgreSQL listens on 127.0.0.1:$port" >&2
    psql_in() {
        local db=$1
        shift
        psql -X -q -v ON_ERROR_STOP=1 "host=127.0.0.1 port=$port user=postgres sslmode=disable dbname=$db" "$@" \
            >/dev/null
    }
    cd "$source_dir"
    psql_in postgres <<SQL
CREATE ROLE tav LOGIN PASSWORD '$tav_password';
CREATE DATABASE tav_mob OWNER tav ENCODING 'UTF8' TEMPLATE template0;
CREATE DATABASE tav1 OWNER tav ENCODING 'UTF8' TEMPLATE template0;
SQL
    # The directory, with the demo company registered at this server; then the company itself.
    psql_in tav_mob -f data/sql/directory.sql
    psql_in tav_mob -v company_host=127.0.0.1 -v company_port="$port" -v company_db=tav1 \
        -f data/sql/demo-directory.sql
    psql_in tav1 -f data/sql/company.sql -f data/sql/import.sql -f data/sql/demo.sql
    if [ "$rows" -gt 5000 ]; then
        # Serial number i repeats the row of serial number (i - 1) % 5000 + 1, whatever the
        # register's columns are: the statement is written from the table's own columns, each
        # copied as it is but the serial number.
        digits=$(( ${#rows} > 7 ? ${#rows} : 7 ))
        psql_in tav1 <<SQL
DO \$\$
DECLARE
    copied text;
BEGIN
    SELECT string_agg(CASE WHEN attname = 'serial_no'
                           THEN '''SN'' || lpad(g.i::text, $digits, ''0'')'
                           ELSE 's.' || quote_ident(attname) END, ', ' ORDER BY attnum)
      INTO copied
      FROM pg_attribute
     WHERE attrelid = 'serial_no'::regclass AND attnum > 0 AND NOT attisdropped;
    EXECUTE format('INSERT INTO serial_no SELECT %s FROM generate_series(5001, $rows) AS g(i) '
                   'JOIN serial_no s ON s.serial_no = ''SN'' || lpad(((g.i - 1) %% 5000 + 1)::text, 7, ''0'')',
                   copied);
END
\$\$;
ANALYZE serial_no;
SQL
    fi
    echo "Loaded the directory (tav_mob) and the demo company (tav1, $(( rows > 5000 ? rows : 5000 )) serial numbers)" >&2
    echo "$port"
    ;;
stop)
    dir=${2:?usage: demo-server.sh stop DIR}
    bash "$source_dir/tests/support/pg-server.sh" stop "$dir"
    ;;
password)
    echo "$tav_password"
    ;;
*)
    echo "usage: $0 start DIR [ROWS] | stop DIR | password" >&2
    exit 2
    ;;
esac
