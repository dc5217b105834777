#!/usr/bin/env bash
# The Windows build, checked: cross-builds the program and its tests with MinGW-w64 against the
# cached libraries (scripts/windows-deps.sh), runs the tests under Wine, makes the installer and
# installs and uninstalls it silently under Wine (packaging/windows/check-installer.sh).
# Exits 1 without building when the library cache is missing or not current.
#
#   bash scripts/windows-test.sh     # in build-windows (VANTREL_WINDOWS_BUILD_DIR chooses another)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows
if ! bash scripts/windows-deps.sh --check; then
    echo "windows-test: build the library cache first: bash scripts/windows-deps.sh" >&2
    exit 1
fi
build=${VANTREL_WINDOWS_BUILD_DIR:-build-windows}
cache=${VANTREL_MINGW_CACHE:-/var/cache/vantrel/mingw64}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Objects compiled in another clone of the tree count, as in scripts/test.sh.
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

step() { echo "== $1 in $(($(date +%s) - $2)) s"; }
start=$(date +%s)
cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_BENCH=OFF -DVANTREL_MINGW_CACHE="$cache" \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
step "Windows build" "$start"

# The tests run under Wine in a prefix of their own, finding the libraries' DLLs and Qt's plugins
# in the cache (the installer puts them beside the program instead).
start=$(date +%s)
export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all
export WINEPATH="Z:${cache//\//\\}\\bin" QT_PLUGIN_PATH="Z:${cache}/plugins"
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
# The tests that use PostgreSQL find it on Linux, on loopback, as on a Linux run: a program under
# Wine cannot wait for a Linux one or read what it prints, so the two servers (TLS and plain) are
# started here and shared by the test programs, which read each one's port in its folder.
pgdir=$(mktemp -d /tmp/vantrel-wine-pg-XXXXXX)
stop_servers() {
    for s in tls plain; do bash tests/support/pg-server.sh stop "$pgdir/$s" >/dev/null 2>&1 || true; done
    rmdir "$pgdir" 2>/dev/null || true
}
trap stop_servers EXIT
bash tests/support/pg-server.sh start "$pgdir/tls" >/dev/null
bash tests/support/pg-server.sh start "$pgdir/plain" --no-tls >/dev/null
export VANTREL_TEST_PG_TLS_DIR=$pgdir/tls VANTREL_TEST_PG_PLAIN_DIR=$pgdir/plain
status=0
(cd "$build" && ctest --output-on-failure -j2) || status=$?
wineserver -k 2>/dev/null || true
stop_servers
trap - EXIT
step "tests under Wine" "$start"
[ $status -eq 0 ] || exit $status

start=$(date +%s)
cmake --build "$build" --target installer
bash packaging/windows/check-installer.sh "$build"/vantrel-*-setup.exe
step "installer" "$start"
