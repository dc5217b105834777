#!/usr/bin/env bash
# The grid benchmark on a virtual X display, once without an accessibility client and once with
# one listening on the AT-SPI bus (a11y_listener.py), so that the cost of the grid's accessibility
# shows beside the same figures without it.
#   bash bench/grid/run_a11y.sh BUILD_DIR [ROWS [RUNS]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=$1/bench/grid/grid_bench
rows=${2:-1000000}
runs=${3:-3}
export BENCH="$bench" ROWS="$rows" RUNS="$runs" LISTENER="$here/a11y_listener.py"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    export QT_QPA_PLATFORM=xcb
    echo "== without an accessibility client"
    "$BENCH" "$ROWS" "$RUNS" --no-python
    echo
    echo "== with an accessibility client listening"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/bin/python3 "$LISTENER" &
    listener=$!
    sleep 2
    "$BENCH" "$ROWS" "$RUNS" --no-python
    kill -TERM $listener
    wait $listener || true
' 2> >(grep -v -e "^dbus-daemon" -e "SpiRegistry daemon" -e "XDG_RUNTIME_DIR" \
          -e "does not support" >&2)
