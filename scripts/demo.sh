#!/usr/bin/env bash
# Runs vantrel against a throwaway local PostgreSQL 15 with TLS that holds the directory and
# the demo company (data/sql). Installs what is missing, starts the server on a free loopback
# port (a server already on 5432 is left alone), builds the program with its built-in
# connection values pointing at that server, runs it, and stops the server when it exits.
#
# Without a display the server is left running and the commands to run the program and to
# stop the server are printed.
#
# VANTREL_BUILD_DIR chooses the build folder (default build-demo).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

bash scripts/install-deps.sh --demo

build=${VANTREL_BUILD_DIR:-build-demo}
tav_password=$(bash scripts/demo-server.sh password)
server_dir=$(mktemp -d /tmp/vantrel-demo.XXXXXX)
keep_server=no

stop_server() {
    [ "$keep_server" = yes ] && return
    bash "$source_dir/scripts/demo-server.sh" stop "$server_dir" || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

port=$(bash scripts/demo-server.sh start "$server_dir")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
echo "Building vantrel in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DVANTREL_DIRECTORY_HOST=127.0.0.1 -DVANTREL_DIRECTORY_PORT="$port" \
    -DVANTREL_COMPANY_HOST=127.0.0.1 -DVANTREL_DB_PASSWORD="$tav_password" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantrel
program=$(cd "$build/app" && pwd)/vantrel

sign_in="Sign in with company DEMO, user ana, password ana123 (or DEMO PLAIN, dan, dan123)."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    keep_server=yes
    cat <<TEXT

There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so vantrel was not
started. The demo server keeps running on 127.0.0.1:$port for it.

  Run the program on a display:        DISPLAY=:0 $program
  or over SSH with X forwarding:       ssh -X this-machine $program
  or on a virtual display (unseen):    xvfb-run -a $program

  $sign_in

  Stop the server when done:           bash $source_dir/scripts/demo-server.sh stop $server_dir

The program is built for this server's port; a new run of scripts/demo.sh starts a new server
and builds it again.
TEXT
    exit 0
fi

echo "$sign_in"
echo "The server is stopped when the program exits."
status=0
"$program" || status=$?
exit "$status"
