#!/usr/bin/env bash
# Builds the libraries of the Windows build of Vantrel with Debian's MinGW-w64 (posix threads),
# from Debian 12's own source packages, into a prefix outside the repository:
#
#   ${VANTREL_MINGW_CACHE:-/var/cache/vantrel/mingw64}   bin/ (DLLs) lib/ include/ lib/cmake/ lib/pkgconfig/ plugins/
#   ${VANTREL_MINGW_WORK:-<cache>/../work}               source packages, unpacked sources, build trees, logs
#
# Shared (DLL in bin/, import library in lib/): zlib, OpenSSL, libpq, libzip, libxlsxwriter, ICU,
# expat, Qt 6 (qtbase: Core Gui Widgets Test, the qwindows/qoffscreen platforms, the Vista style).
# Static: libdeflate, GoogleTest (gtest, gmock), pugixml. The toolchain's libstdc++-6.dll,
# libgcc_s_seh-1.dll and libwinpthread-1.dll are copied into bin/ as well.
#
# Run as root (it installs the Debian packages it needs):
#   scripts/windows-deps.sh                # build what is missing or out of date
#   scripts/windows-deps.sh --rebuild      # build everything again
#   scripts/windows-deps.sh openssl libpq  # build just these libraries (their dependencies must be built)
#   scripts/windows-deps.sh --list         # the libraries, in build order
#   scripts/windows-deps.sh --check        # exits 0 when the cache is current, 1 when not; builds nothing
# VANTREL_MINGW_JOBS sets the number of parallel jobs (2).
# Then configure with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake.
#
# The cache is keyed by the sha256 of this script and of the toolchain file (<cache>/.recipe):
# when they match and every library is there it stops at once. Each library has its own stamp
# (<cache>/.stamps/<library>) holding the hash of its recipe (its build function, the toolchain,
# the compilers, the libraries it is built against): a library whose stamp is missing or stale
# is built again. A build tree left by an interrupted run of the same recipe (its <work>/build/
# <library>/.recipe holds the same hash) is carried on where it stopped; any other is thrown away
# and the library is built from a freshly unpacked source and an empty build tree. Only Debian packages are downloaded: the source packages come
# through apt with a private configuration (a deb-src list for the machine's Debian archive),
# and the system's apt configuration is left alone. Every step runs under nice -n 19.
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")

# A clean, reproducible environment: nothing from the caller's environment or home, low priority.
if [ -z "${VANTREL_DEPS_CLEAN_ENV:-}" ]; then
    exec env -i VANTREL_DEPS_CLEAN_ENV=1 PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C TZ=UTC \
        ${VANTREL_MINGW_CACHE:+VANTREL_MINGW_CACHE="$VANTREL_MINGW_CACHE"} \
        ${VANTREL_MINGW_WORK:+VANTREL_MINGW_WORK="$VANTREL_MINGW_WORK"} \
        ${VANTREL_MINGW_JOBS:+VANTREL_MINGW_JOBS="$VANTREL_MINGW_JOBS"} \
        ${VANTREL_DEBIAN_MIRROR:+VANTREL_DEBIAN_MIRROR="$VANTREL_DEBIAN_MIRROR"} \
        ${VANTREL_DEBIAN_SECURITY_MIRROR:+VANTREL_DEBIAN_SECURITY_MIRROR="$VANTREL_DEBIAN_SECURITY_MIRROR"} \
        nice -n 19 bash "$script" "$@"
fi
export LC_ALL=C TZ=UTC
umask 022

repo=$(dirname "$(dirname "$script")")
toolchain=$repo/cmake/toolchain-mingw64.cmake
cache=$(realpath -m "${VANTREL_MINGW_CACHE:-/var/cache/vantrel/mingw64}")
work=$(realpath -m "${VANTREL_MINGW_WORK:-$(dirname "$cache")/work}")
mirror=${VANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${VANTREL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
suite=bookworm
triplet=x86_64-w64-mingw32
jobs=${VANTREL_MINGW_JOBS:-2}
host_multiarch=x86_64-linux-gnu

# The builds run Wine (CMake's emulator) and write tool settings: keep both out of the home.
export HOME=$work/home WINEPREFIX=$work/wine WINEDEBUG=-all
export CCACHE_DISABLE=1

# Library, Debian source package, how it is unpacked (dpkg-source: with Debian's patches),
# libraries it is built against. Qt needs none of the others and is the longest: it comes early.
libraries=(
    "runtime     -              -            -"
    "zlib        zlib           dpkg-source  -"
    "qt6-base    qt6-base       dpkg-source  -"
    "libdeflate  libdeflate     dpkg-source  -"
    "openssl     openssl        dpkg-source  -"
    "libpq       postgresql-15  dpkg-source  openssl"
    "libzip      libzip         dpkg-source  zlib"
    "xlsxwriter  libxlsxwriter  dpkg-source  zlib"
    "googletest  googletest     dpkg-source  -"
    "icu         icu            dpkg-source  -"
    "expat       expat          dpkg-source  -"
    "pugixml     pugixml        dpkg-source  -"
)

# What the builds need on the build machine.
packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine wine64 nsis dpkg-dev cmake ninja-build perl python3
    build-essential pkg-config make xz-utils util-linux ca-certificates debian-archive-keyring
    qt6-base-dev qt6-base-dev-tools
)

say() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*"; }
die() { printf '%s error: %s\n' "$(date +%H:%M:%S)" "$*" >&2; exit 1; }

lib_field() { # lib_field <library> <column 1..4>
    local entry cols
    for entry in "${libraries[@]}"; do
        read -r -a cols <<<"$entry"
        if [ "${cols[0]}" = "$1" ]; then printf '%s\n' "${cols[$(($2 - 1))]}"; return 0; fi
    done
    return 1
}
library_names() { local entry cols; for entry in "${libraries[@]}"; do read -r -a cols <<<"$entry"; echo "${cols[0]}"; done; }
build_fn() { echo "build_${1//-/_}"; }

# ---------------------------------------------------------------------------------------------
# Keys

sha() { sha256sum | cut -d' ' -f1; }
recipe_key() {
    printf 'script %s\ntoolchain %s\n' "$(sha256sum <"$script" | cut -d' ' -f1)" \
        "$(sha256sum <"$toolchain" | cut -d' ' -f1)"
}

# The definitions of a function and of every function it calls, recursively.
fn_closure() {
    local -A seen=()
    local queue=("$1") f body g
    local all
    all=$(declare -F | awk '{print $3}')
    while [ ${#queue[@]} -gt 0 ]; do
        f=${queue[0]}
        queue=("${queue[@]:1}")
        [ -n "${seen[$f]:-}" ] && continue
        seen[$f]=1
        body=$(declare -f "$f")
        printf '%s\n' "$body"
        for g in $all; do
            if [ -z "${seen[$g]:-}" ] && grep -qw -- "$g" <<<"$body"; then queue+=("$g"); fi
        done
    done
}

# What every build depends on: the toolchain file, the compilers, the host Qt and CMake.
host_key() {
    sha256sum <"$toolchain" | cut -d' ' -f1
    echo "$cache"
    dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
        binutils-mingw-w64-x86-64 mingw-w64-common mingw-w64-x86-64-dev qt6-base-dev-tools cmake 2>/dev/null
}

declare -A lib_keys=()
lib_key() { # lib_key <library>
    local lib=$1 dep deps
    if [ -z "${lib_keys[$lib]:-}" ]; then
        deps=$(lib_field "$lib" 4)
        lib_keys[$lib]=$({
            printf 'library %s source %s unpack %s\n' "$lib" "$(lib_field "$lib" 2)" "$(lib_field "$lib" 3)"
            fn_closure "$(build_fn "$lib")"
            printf '%s\n' "$host_key_text"
            if [ "$deps" != - ]; then
                for dep in ${deps//,/ }; do printf 'needs %s %s\n' "$dep" "$(lib_key "$dep")"; done
            fi
        } | sha)
    fi
    printf '%s\n' "${lib_keys[$lib]}"
}

stamp_of() { echo "$cache/.stamps/$1"; }
is_current() { # is_current <library>
    local stamp
    stamp=$(stamp_of "$1")
    [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$(lib_key "$1")" ]
}

# ---------------------------------------------------------------------------------------------
# Packages and sources

install_packages() {
    local p missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" = 0 ] || die "missing packages (run as root to install them): ${missing[*]}"
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

apt_dir=
apt_opts=()
apt_setup() {
    apt_dir=$work/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
    cat >"$apt_dir/sources.list.new" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $security_mirror $suite-security main
EOF
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    apt_opts=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
    )
    if id _apt >/dev/null 2>&1; then chown -R _apt:root "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"; fi
    say "updating the source package lists ($mirror, $security_mirror; $suite, $suite-updates, $suite-security)"
    flock "$apt_dir/update.lock" apt-get "${apt_opts[@]}" -qq update
}

# The versions of a source package in the lists, newest first.
source_versions() { # source_versions <source package>
    local v sorted=() i n
    while read -r v; do
        n=${#sorted[@]}
        for ((i = 0; i < n; i++)); do
            if dpkg --compare-versions "$v" gt "${sorted[$i]}"; then break; fi
        done
        sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
    done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" | awk '/^Version:/ {print $2}' | sort -u)
    [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Downloads a source package (the newest version the archive serves), checks its files against
# the .dsc and prints the .dsc's path.
download_source() { # download_source <source package>
    local pkg=$1 dir=$work/downloads/$1 dsc='' candidate version sum name actual checked=0
    mkdir -p "$dir"
    if id _apt >/dev/null 2>&1; then chown _apt:root "$dir"; fi
    for version in $(source_versions "$pkg"); do
        candidate=${pkg}_${version#*:}.dsc
        if (cd "$dir" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$version") >&2 &&
            [ -f "$dir/$candidate" ]; then
            dsc=$candidate
            break
        fi
        echo "   $pkg $version could not be downloaded; trying the previous version" >&2
    done
    [ -n "$dsc" ] || die "no version of the source package $pkg could be downloaded"
    while read -r sum name; do
        actual=$(sha256sum <"$dir/$name" | cut -d' ' -f1)
        if [ "$actual" != "$sum" ]; then
            die "$pkg: sha256 of $name is $actual, its .dsc says $sum"
        fi
        echo "   sha256 ok: $name" >&2
        checked=$((checked + 1))
    done < <(awk '/^Checksums-Sha256:/ {f = 1; next} /^[^ ]/ {f = 0} f && NF == 3 {print $1, $3}' "$dir/$dsc")
    [ "$checked" -gt 0 ] || die "$pkg: $dsc lists no sha256 checksums"
    echo "$dir/$dsc"
}

unpack_source() { # unpack_source <.dsc> <method> <target directory>
    local dsc=$1 method=$2 target=$3 orig
    rm -rf "$target"
    mkdir -p "$(dirname "$target")"
    case $method in
        dpkg-source)
            dpkg-source --no-copy -x "$dsc" "$target" >&2
            ;;
        tar)
            mkdir -p "$target"
            orig=$(awk '/^Checksums-Sha256:/ {f = 1; next} /^[^ ]/ {f = 0} f && $3 ~ /\.orig\.tar\./ {print $3; exit}' "$dsc")
            tar -xf "$(dirname "$dsc")/$orig" -C "$target" --strip-components=1
            ;;
        *) die "unknown unpack method $method" ;;
    esac
}

# ---------------------------------------------------------------------------------------------
# Build helpers (each build runs in its own subshell, in its empty build tree)

cross_cmake() { # cross_cmake <source> [cmake options...]: configures, builds and installs
    local src=$1
    shift
    cmake -S "$src" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREL_MINGW_CACHE="$cache" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_INSTALL_BINDIR=bin -DCMAKE_INSTALL_INCLUDEDIR=include "$@"
    cmake --build . --parallel "$jobs"
    cmake --install .
}

cross_autotools_env() {
    export CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib \
        NM=$triplet-nm STRIP=$triplet-strip OBJDUMP=$triplet-objdump DLLTOOL=$triplet-dlltool \
        WINDRES=$triplet-windres RC=$triplet-windres LD=$triplet-ld
    export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$cache/include" LDFLAGS="-L$cache/lib"
    export PKG_CONFIG_LIBDIR=$cache/lib/pkgconfig PKG_CONFIG_PATH="" PKG_CONFIG_SYSROOT_DIR=""
}

# ---------------------------------------------------------------------------------------------
# The libraries

# The toolchain's C++ runtime, shipped beside the program.
build_runtime() {
    local dll path
    mkdir -p "$cache/bin"
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        path=$(readlink -f "$($triplet-g++-posix -print-file-name="$dll")")
        [ -f "$path" ] || { echo "$dll not found by $triplet-g++-posix" >&2; return 1; }
        install -m 0755 "$path" "$cache/bin/$dll"
    done
}

# zlib1.dll, libz.dll.a (and libz.a), zlib.pc. Debian's tarball leaves out win32/ (its makefile and
# .def), so the objects are compiled here and the DLL exports its global functions.
build_zlib() {
    local src=$1 obj objs=() version
    for obj in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        $triplet-gcc-posix -O2 -Wall -D_LARGEFILE64_SOURCE=1 -I"$src" -c "$src/$obj.c" -o "$obj.o"
        objs+=("$obj.o")
    done
    $triplet-ar rcs libz.a "${objs[@]}"
    $triplet-gcc-posix -shared -o zlib1.dll "${objs[@]}" -Wl,--out-implib,libz.dll.a -Wl,--no-insert-timestamp
    $triplet-strip --strip-unneeded zlib1.dll
    mkdir -p "$cache/bin" "$cache/lib/pkgconfig" "$cache/include"
    install -m 0755 zlib1.dll "$cache/bin/"
    install -m 0644 libz.dll.a libz.a "$cache/lib/"
    install -m 0644 "$src/zlib.h" "$src/zconf.h" "$cache/include/"
    version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
    cat >"$cache/lib/pkgconfig/zlib.pc" <<EOF
prefix=$cache
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

# Qt 6 qtbase for Windows: Core, Gui, Widgets, Test, the windows and offscreen platform plugins,
# the Vista style and the accessibility bridge. Host tools (moc, rcc, uic) come from /usr.
build_qt6_base() {
    local src=$1
    # This build leaves Direct2D out, and Qt Gui builds its DirectWrite font database only with
    # Direct2D; the Windows platform plugin must then leave it out too (it uses the GDI one).
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
        "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
    # A tree already configured by this recipe (an interrupted build) is built on as it stands.
    [ -f CMakeCache.txt ] || "$src/configure" -release -prefix "$cache" -qt-host-path /usr \
        -platform linux-g++ -xplatform win32-g++ -device-option CROSS_COMPILE=$triplet- \
        -nomake examples -nomake tests -no-opengl -no-dbus \
        -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent \
        -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt -no-feature-zstd \
        -no-feature-direct2d \
        -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -no-icu \
        -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREL_MINGW_CACHE="$cache" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$host_multiarch/cmake
    cmake --build . --parallel "$jobs"
    cmake --install .
}

# libdeflate.a (static), libdeflate.pc. Its makefile names the static library of a MinGW build
# libdeflatestatic.lib; it is installed under the usual name.
build_libdeflate() {
    local src=$1 version
    cp -a "$src/." .
    make -j"$jobs" CC=$triplet-gcc-posix AR=$triplet-ar CFLAGS="-O2" libdeflatestatic.lib
    version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' libdeflate.h)
    [ -n "$version" ]
    mkdir -p "$cache/lib/pkgconfig" "$cache/include"
    install -m 0644 libdeflatestatic.lib "$cache/lib/libdeflate.a"
    install -m 0644 libdeflate.h "$cache/include/"
    sed -e "s|@PREFIX@|$cache|" -e "s|@LIBDIR@|$cache/lib|" -e "s|@INCDIR@|$cache/include|" \
        -e "s|@VERSION@|$version|" libdeflate.pc.in >"$cache/lib/pkgconfig/libdeflate.pc"
}

# libcrypto-3-x64.dll, libssl-3-x64.dll and their import libraries, openssl.exe, the .pc files.
build_openssl() {
    local src=$1
    perl "$src/Configure" mingw64 shared no-tests --prefix="$cache" --libdir=lib \
        --openssldir="$cache/ssl" CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar \
        RANLIB=$triplet-ranlib RC=$triplet-windres
    make -j"$jobs" build_sw
    make install_sw
}

# libpq.dll, its import library libpq.a, the client headers, libpq.pc.
build_libpq() {
    local src=$1 header
    cross_autotools_env
    "$src/configure" --host=$triplet --prefix="$cache" --with-ssl=openssl --without-readline \
        --without-icu --without-zlib --without-llvm --without-gssapi --without-ldap --disable-nls \
        --with-includes="$cache/include" --with-libraries="$cache/lib"
    make -C src/interfaces/libpq -j"$jobs"
    make -C src/interfaces/libpq install
    for header in postgres_ext.h pg_config_ext.h pg_config.h; do
        if [ -f "src/include/$header" ]; then
            install -m 0644 "src/include/$header" "$cache/include/$header"
        else
            install -m 0644 "$src/src/include/$header" "$cache/include/$header"
        fi
    done
}

# libzip.dll with zlib only (no bzip2, lzma, zstd or encryption), libzip.pc.
build_libzip() {
    cross_cmake "$1" -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOC=OFF
}

# libxlsxwriter.dll with its bundled minizip, xlsxwriter.pc. Numbers are written by its own
# conversion (USE_DTOA_LIBRARY), not the C runtime's printf: under a Romanian or German C locale
# that printf wrote decimal commas into the cells in spite of the export's C number scope.
build_xlsxwriter() {
    cross_cmake "$1" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF -DUSE_DTOA_LIBRARY=ON \
        -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

# gtest, gtest_main, gmock, gmock_main (static) and their CMake package.
build_googletest() {
    cross_cmake "$1" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# ICU (icuuc, icuin, icudt DLLs), built with the tools of a native build of the same source.
build_icu() {
    local src=$1
    mkdir -p host cross
    (
        cd host
        CC=gcc CXX=g++ CFLAGS=-O2 CXXFLAGS=-O2 "$src/source/configure" --disable-tests --disable-samples
        make -j"$jobs"
    )
    cd cross
    cross_autotools_env
    "$src/source/configure" --host=$triplet --prefix="$cache" --with-cross-build="$PWD/../host" \
        --disable-tests --disable-samples --disable-extras --disable-tools \
        --with-data-packaging=library
    make -j"$jobs"
    make install
}

# libexpat.dll, expat.pc and its CMake package. Debian's security fixes test "#if XML_DTD == 1",
# as its configure script defines it; CMake's header template defines it empty.
build_expat() {
    local src=$1
    [ -f "$src/CMakeLists.txt" ] || src=$src/expat
    sed -i -e 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' \
        -e 's/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' "$src/expat_config.h.cmake"
    cross_cmake "$src" -DBUILD_SHARED_LIBS=ON -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}

# libpugixml.a (static) and its CMake package.
build_pugixml() {
    cross_cmake "$1" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
}

# ---------------------------------------------------------------------------------------------
# Driver

# A fresh source and an empty build tree for a library (build_library's locals lib, pkg, method,
# src, bld, log, version, epoch); the tree is marked with the recipe's hash and the source's
# version, so that a build that is interrupted can be carried on.
build_afresh() {
    local dsc
    rm -rf "$src" "$bld"
    mkdir -p "$bld" "$(dirname "$log")"
    : >"$log"
    if [ "$pkg" != - ]; then
        [ -n "$apt_dir" ] || apt_setup
        dsc=$(download_source "$pkg")
        version=$(awk '/^Version:/ {print $2; exit}' "$dsc")
        say "== $lib: $pkg $version, unpacking"
        unpack_source "$dsc" "$method" "$src" >"$log" 2>&1 || { tail -n 30 "$log" >&2; die "$lib: unpacking failed"; }
        if [ -f "$src/debian/changelog" ]; then
            epoch=$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp)
        fi
    fi
    printf '%s\n' "$version" >"$bld/.version"
    lib_key "$lib" >"$bld/.recipe"
}

build_library() { # build_library <library>
    local lib=$1 pkg method src bld log start seconds rc version=- epoch lock_fd stamp
    pkg=$(lib_field "$lib" 2)
    method=$(lib_field "$lib" 3)
    stamp=$(stamp_of "$lib")
    mkdir -p "$work/locks" "$work/logs" "$cache/.stamps"
    exec {lock_fd}>"$work/locks/$lib.lock"
    flock "$lock_fd"
    if is_current "$lib" && [ -z "$rebuild" ]; then
        say "== $lib is current"
        exec {lock_fd}>&-
        return 0
    fi
    rm -f "$stamp"
    check_dependencies "$lib"
    start=$(date +%s)
    src=$work/src/$lib
    bld=$work/build/$lib
    log=$work/logs/$lib.log
    epoch=$(date +%s)
    if [ -z "$rebuild" ] && [ -f "$bld/.recipe" ] && [ "$(cat "$bld/.recipe")" = "$(lib_key "$lib")" ] &&
        { [ "$pkg" = - ] || [ -d "$src" ]; }; then
        say "== $lib: carrying on with the build tree of an interrupted run"
        version=$(cat "$bld/.version")
        if [ -f "$src/debian/changelog" ]; then
            epoch=$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp)
        fi
    else
        build_afresh
    fi
    say "== $lib: building (log: $log)"
    set +e
    (
        set -euo pipefail
        export SOURCE_DATE_EPOCH=$epoch
        cd "$bld"
        "$(build_fn "$lib")" "$src"
    ) >>"$log" 2>&1
    rc=$?
    set -e
    if [ $rc -ne 0 ]; then
        tail -n 40 "$log" >&2
        die "$lib failed (exit $rc) after $(($(date +%s) - start)) s; full log: $log"
    fi
    seconds=$(($(date +%s) - start))
    printf '%s\nsource %s %s\nseconds %s\nbuilt %s\n' "$(lib_key "$lib")" "$pkg" "$version" "$seconds" \
        "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$stamp"
    rm -rf "$src" "$bld"
    exec {lock_fd}>&-
    say "== $lib in $seconds s"
}

check_dependencies() { # check_dependencies <library>
    local deps dep
    deps=$(lib_field "$1" 4)
    [ "$deps" = - ] && return 0
    for dep in ${deps//,/ }; do
        is_current "$dep" || die "$1 needs $dep, which is not built (run without arguments)"
    done
}

# Every DLL, executable and library of the prefix must be for x86-64 Windows.
verify_cache() {
    local f bad=0 count=0
    while IFS= read -r -d '' f; do
        count=$((count + 1))
        if ! $triplet-objdump -f "$f" 2>/dev/null | grep 'file format pe-x86-64\|file format pei-x86-64\|file format pe-bigobj-x86-64' >/dev/null; then
            echo "not an x86-64 Windows file: $f" >&2
            bad=$((bad + 1))
        fi
    done < <(find "$cache" \( -name '*.dll' -o -name '*.exe' -o -name '*.dll.a' -o -name '*.a' \) -type f -print0 | sort -z)
    [ $bad -eq 0 ] || die "$bad of $count files in $cache are not x86-64 Windows code"
    say "checked $count DLLs, executables and libraries: all x86-64 Windows (pe-x86-64)"
}

usage() {
    sed -n '2,/^set -euo/p' "$script" | sed '$d' | sed 's/^# \{0,1\}//'
}

main() {
    local arg selected=() lib all_done start check=
    rebuild=
    for arg in "$@"; do
        case $arg in
            --rebuild) rebuild=1 ;;
            --list) library_names; return 0 ;;
            --check) check=1 ;;
            -h | --help) usage; return 0 ;;
            -*) die "unknown option $arg" ;;
            *) lib_field "$arg" 1 >/dev/null || die "unknown library $arg (see --list)"; selected+=("$arg") ;;
        esac
    done
    case "$cache/" in "$(realpath -m "$repo")"/*) die "the cache $cache is inside the repository" ;; esac
    case "$work/" in "$(realpath -m "$repo")"/*) die "the work folder $work is inside the repository" ;; esac
    [ -f "$toolchain" ] || die "missing $toolchain"

    if [ ${#selected[@]} -eq 0 ] && [ -z "$rebuild" ] && [ -f "$cache/.recipe" ] &&
        [ "$(cat "$cache/.recipe")" = "$(recipe_key)" ]; then
        all_done=1
        for lib in $(library_names); do [ -f "$(stamp_of "$lib")" ] || all_done=; done
        if [ -n "$all_done" ]; then
            say "the cache $cache is current ($(sed -n 's/^script //p' "$cache/.recipe" | cut -c1-12))"
            return 0
        fi
    fi
    if [ -n "$check" ]; then
        say "the cache $cache is missing or not current"
        return 1
    fi

    start=$(date +%s)
    say "building into $cache (work folder $work), nice $(nice), $jobs jobs"
    install_packages
    mkdir -p "$cache" "$work" "$HOME" "$WINEPREFIX"
    host_key_text=$(host_key)
    [ ${#selected[@]} -gt 0 ] || mapfile -t selected < <(library_names)
    for lib in "${selected[@]}"; do build_library "$lib"; done
    if [ ${#selected[@]} -eq "${#libraries[@]}" ]; then
        verify_cache
        recipe_key >"$cache/.recipe"
        find "$cache/.stamps" -type f | sort | while read -r f; do
            printf '   %-12s %s s\n' "$(basename "$f")" "$(sed -n 's/^seconds //p' "$f")"
        done
    fi
    say "== total $(($(date +%s) - start)) s"
}

main "$@"
