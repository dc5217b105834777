#!/usr/bin/env bash
# Runs import_keyboard_demo on a virtual display and drives it from the keyboard alone with
# keyboard_check.py. Exits 77 (skipped) only when the tools to do so are missing.
set -euo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
missing=()
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: no virtual display can be driven here (missing: ${missing[*]})"
    exit 77
fi
# Qt's own file dialog and no accessibility bus, whatever the desktop around.
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic QT_ACCESSIBILITY=0
exec timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" "$python" "$here/keyboard_check.py" "$demo"
