#!/usr/bin/env bash
# Keeps a copy of the current build (dist/ and build/pagora) in a folder, so
# that a benchmark run with BENCH_BEFORE=<folder> compares it with a later one.
#   bench/support/keep-build.sh /tmp/pagora-before
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: keep-build.sh <folder>}
mkdir -p "$target"
rm -rf "$target/dist"
cp -r dist "$target/dist"
cp build/pagora "$target/pagora"
echo "kept $(git rev-parse --short HEAD)$(git diff --quiet || echo '+changes') in $target"
