#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when missing.
set -euo pipefail
packages=(
    build-essential cmake pkg-config python3 openssl ccache locales
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libpq-dev libssl-dev libzip-dev zlib1g-dev libdeflate-dev libpugixml-dev libexpat1-dev
    libgtest-dev libicu-dev libxlsxwriter-dev python3-openpyxl
    postgresql postgresql-client pgbouncer
    clang libclang-rt-14-dev clang-format
    fonts-dejavu-core fonts-liberation2
    xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi
)
[ "${1:-}" = "--demo" ] && packages+=(xvfb xauth)
[ "${1:-}" = "--bench" ] && packages+=(python3-xlsxwriter python3-openpyxl time)
[ "${1:-}" = "--package" ] && packages+=(lintian desktop-file-utils appstream binutils)
# --windows: the MinGW-w64 cross compilers, Wine and NSIS of the Windows build (scripts/windows-deps.sh).
[ "${1:-}" = "--windows" ] && packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64 nsis dpkg-dev ninja-build)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" != 0 ]; then echo "run as root to install packages" >&2; exit 1; fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
