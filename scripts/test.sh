#!/usr/bin/env bash
# Installs, builds and runs every test: native (ctest), web logic (node's test
# runner), the interface in preview mode (Chromium), the real window under
# Xvfb (WebKitWebDriver), then the core cross-built for Windows under wine.
# Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

status=0
step() {
  echo
  echo "== $1"
  shift
  "$@" || status=1
}

node_tests() {
  local dir=$1
  shift
  mapfile -t files < <(find "$dir" -name '*.test.js' -o -name '*.test.mjs' | sort)
  if ((${#files[@]} == 0)); then
    echo "no tests in $dir"
    return 0
  fi
  node --test "$@" "${files[@]}"
}

export PAGORA_TEST_PYTHON=/usr/bin/python3
step "layers (includes and imports go down, no import cycle)" node scripts/check-layers.mjs
step "native tests" xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
step "web logic tests" node_tests tests/web
step "interface tests (preview, Chromium)" node_tests tests/preview --test-concurrency=1
step "window tests (WebKitGTK under Xvfb)" xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f node_tests); node_tests tests/e2e --test-concurrency=1"
step "Windows core (mingw-w64, tests under wine)" scripts/test-windows.sh
exit $status
