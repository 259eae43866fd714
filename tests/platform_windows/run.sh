#!/usr/bin/env bash
# Cross-builds the Windows platform layer and its tests with mingw-w64 and
# runs them under wine in a fresh prefix. Arguments go to the test program
# (for example --gtest_filter=WinHttp*).
#
# Needs g++-mingw-w64-x86-64-posix and wine, and GoogleTest built for Windows
# in $PAGORA_WINDOWS_GTEST (default /work/cache/wp-gtest), for example:
#   cmake -S /usr/src/googletest -B /tmp/gtest-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=tests/platform_windows/mingw-toolchain.cmake \
#     -DCMAKE_INSTALL_PREFIX=/work/cache/wp-gtest && ninja -C /tmp/gtest-win install
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${PAGORA_WINDOWS_TEST_BUILD:-$here/../../build-platform-windows}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
  -DPAGORA_GTEST_DIR="${PAGORA_WINDOWS_GTEST:-/work/cache/wp-gtest}" >/dev/null
cmake --build "$build" -j "${PAGORA_JOBS:-4}"
prefix="$(mktemp -d /tmp/pagora-wine-XXXXXX)"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || true
wine "$build/platform_windows_tests.exe" "$@"
