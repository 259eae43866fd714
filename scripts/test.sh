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

# The window tests share their X display, so each half of them runs in a
# display of its own, one file after another, both halves side by side.
window_tests() {
  mapfile -t files < <(find tests/e2e -name '*.test.mjs' | sort)
  local logs
  logs=$(mktemp -d)
  local first=() second=()
  for i in "${!files[@]}"; do
    if ((i % 2 == 0)); then first+=("${files[$i]}"); else second+=("${files[$i]}"); fi
  done
  xvfb-run -a -n 120 -s "-screen 0 1280x800x24" node --test --test-concurrency=1 "${first[@]}" >"$logs/first" 2>&1 &
  local first_run=$!
  xvfb-run -a -n 160 -s "-screen 0 1280x800x24" node --test --test-concurrency=1 "${second[@]}" >"$logs/second" 2>&1 &
  local second_run=$!
  local failed=0
  wait "$first_run" || failed=1
  wait "$second_run" || failed=1
  cat "$logs/first" "$logs/second"
  rm -rf "$logs"
  return $failed
}

export PAGORA_TEST_PYTHON=/usr/bin/python3
# Browser test files run side by side: their waits get at least twice the time
# of a file run alone (a busier machine raises it further).
export PAGORA_TEST_TIME_SCALE=${PAGORA_TEST_TIME_SCALE:-2}
step "layers (includes and imports go down, no import cycle)" node scripts/check-layers.mjs
step "native tests" xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
step "web logic tests" node_tests tests/web
step "interface tests (preview, Chromium)" node_tests tests/preview --test-concurrency=3
step "window tests (WebKitGTK under Xvfb)" window_tests
step "Windows core (mingw-w64, tests under wine)" scripts/test-windows.sh
exit $status
