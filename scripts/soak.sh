#!/usr/bin/env bash
# Soak of the real program: builds vantrel with AddressSanitizer and UndefinedBehaviorSanitizer,
# starts the demo server (scripts/demo-server.sh) with a larger register, runs the program on a
# virtual display with a window manager and the accessibility bus, and lets scripts/soak.py sign
# in and drive it with random user input for MINUTES minutes.
#
#   bash scripts/soak.sh MINUTES
#
# Fails (exit 1) when the program ends early, a sanitizer reports anything, the program stops
# answering over the accessibility bus for more than 60 s, or it does not exit with status 0
# when its main window is closed at the end. The run's folder keeps the action log (with the
# seed), the program's output, the sanitizer logs and screenshots.
#
#   VANTREL_SOAK_SEED   the random seed (default: a new one, printed); the same seed replays
#                       the same choices
#   VANTREL_SOAK_ROWS   serial numbers in the register (default 200000)
#   VANTREL_SOAK_DIR    the run's folder (default a new /tmp/vantrel-soak.XXXXXX)
#   VANTREL_BUILD_DIR   the build folder (default build-soak)
set -euo pipefail
minutes=${1:?usage: soak.sh MINUTES}
[[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "MINUTES must be a number" >&2; exit 2; }
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${VANTREL_BUILD_DIR:-build-soak}
rows=${VANTREL_SOAK_ROWS:-200000}
seed=${VANTREL_SOAK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

# ---- what the soak needs ----
bash scripts/install-deps.sh --bench
extra=()
for p in openbox imagemagick x11-utils dbus dbus-daemon at-spi2-core python3-pyatspi xdotool xvfb \
         python3-xlsxwriter python3-xlib; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
    echo "Installing: ${extra[*]}"
    [ "$(id -u)" = 0 ] || { echo "run as root to install packages" >&2; exit 1; }
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${extra[@]}" >/dev/null
fi
if ! locale -a | grep -qix 'ro_RO.utf-\?8'; then
    echo "Making the locale ro_RO.UTF-8"
    localedef -i ro_RO -f UTF-8 ro_RO.UTF-8
fi

run=${VANTREL_SOAK_DIR:-$(mktemp -d /tmp/vantrel-soak.XXXXXX)}
mkdir -p "$run"
run=$(cd "$run" && pwd)
server_dir=$(mktemp -d /tmp/vantrel-soak-pg.XXXXXX)
xvfb_pid=
wm_pid=

cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    bash "$source_dir/scripts/demo-server.sh" stop "$server_dir" || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "Soak run in $run: $minutes minutes, seed $seed, $rows serial numbers"

# ---- the demo server ----
port=$(bash scripts/demo-server.sh start "$server_dir" "$rows")

# ---- the sanitized program, pointed at that server ----
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
echo "Building vantrel with AddressSanitizer and UBSan in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=ON "${launcher[@]}" \
    -DVANTREL_BUILD_BENCH=OFF -DVANTREL_BUILD_TESTS=OFF \
    -DVANTREL_DIRECTORY_HOST=127.0.0.1 -DVANTREL_DIRECTORY_PORT="$port" \
    -DVANTREL_COMPANY_HOST=127.0.0.1 -DVANTREL_DB_PASSWORD="$(bash scripts/demo-server.sh password)" \
    >"$run/cmake.log"
cmake --build "$build" -j2 --target vantrel >"$run/build.log" 2>&1 || { tail -n 40 "$run/build.log" >&2; exit 1; }
program=$(cd "$build/app" && pwd)/vantrel

# ---- a virtual display with a window manager ----
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do
    [ -s "$run/display" ] && break
    sleep 0.2
done
display_number=$(head -n 1 "$run/display")
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; cat "$run/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"
openbox >"$run/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.2
done

# ---- the program's surroundings and the driver ----
mkdir -p "$run/home/.config" "$run/home/Documents" "$run/runtime" "$run/sanitizer"
chmod 700 "$run/runtime"
export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_RUNTIME_DIR="$run/runtime"
export LANG=ro_RO.UTF-8 LC_ALL=ro_RO.UTF-8 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$run/sanitizer/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$run/sanitizer/asan"
status=0
dbus-run-session -- /usr/bin/python3 scripts/soak.py --program "$program" --minutes "$minutes" \
    --seed "$seed" --run "$run" --rows "$rows" || status=$?
if [ "$status" = 0 ]; then
    echo "Soak passed: $minutes minutes, seed $seed (log: $run/actions.log)"
else
    echo "Soak FAILED, seed $seed: see $run/actions.log, $run/sanitizer and $run/screens" >&2
fi
exit "$status"
