#!/usr/bin/env bash
# Keeps a copy of the current build (dist/, build/pagora and the web view's
# extension beside it) in a folder, so that a benchmark run with
# BENCH_BEFORE=<folder> compares it with a later one. Without the extension
# the kept program would hand large answers to the page the slow way.
#   bench/support/keep-build.sh /tmp/pagora-before
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: keep-build.sh <folder>}
mkdir -p "$target"
rm -rf "$target/dist"
cp -r dist "$target/dist"
cp build/pagora "$target/pagora"
rm -rf "$target/web-extensions"
cp -r build/web-extensions "$target/web-extensions"
echo "kept $(git rev-parse --short HEAD)$(git diff --quiet || echo '+changes') in $target"
