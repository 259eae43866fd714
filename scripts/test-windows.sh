#!/usr/bin/env bash
# Cross-builds the core for 64-bit Windows (build-windows/) and runs its test
# programs under wine, each once, in a fresh wine prefix without a display.
# Prints the tests run, passed and skipped per program and the time taken.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
jobs=${PAGORA_WINDOWS_JOBS:-4}

scripts/windows-deps.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j "$jobs"

export WINEDEBUG=-all WINEPREFIX=$PWD/build-windows/wine-prefix
# No window may open: without a display wine shows none, and Mono and Gecko
# are not wanted.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" build-windows/test-reports
wineboot --init >/dev/null 2>&1
status=0
ctest --test-dir build-windows --output-on-failure -j "$jobs" || status=1
wineserver --kill >/dev/null 2>&1 || true

# The counts of each program's report: tests and failures from its first
# line, one <skipped> element per skipped test.
for report in build-windows/test-reports/*.xml; do
  [[ -f $report ]] || continue
  read -r tests failures < <(sed -n 's/^<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)".*/\1 \2/p' "$report")
  skipped=$(grep -c '<skipped' "$report" || true)
  echo "windows: $(basename "$report" .xml)_tests: $tests run, $((tests - failures - skipped)) passed, $skipped skipped, $failures failed"
done
echo "windows: cross build and tests under wine took $((SECONDS - started)) s"
exit $status
