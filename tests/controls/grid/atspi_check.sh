#!/usr/bin/env bash
# Runs grid_atspi_demo on a virtual display with a D-Bus session and the AT-SPI bus, and reads
# its grid with atspi_check.py. Exits 77 (skipped) only when the tools to do so are missing.
set -euo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
missing=()
for tool in dbus-run-session xvfb-run xdotool; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi2-core)
"$python" -c "import pyatspi" 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: no accessibility bus can be started here (missing: ${missing[*]})"
    exit 77
fi
export DEMO="$demo" CHECK="$here/atspi_check.py" PYTHON="$python"
exec timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    "$DEMO" &
    demo=$!
    trap "kill $demo 2>/dev/null || true" EXIT
    "$PYTHON" "$CHECK"
' 2> >(grep -v -e "^dbus-daemon" -e "SpiRegistry daemon" -e "XDG_RUNTIME_DIR" >&2)
