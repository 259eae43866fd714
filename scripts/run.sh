#!/usr/bin/env bash
# Installs, builds and starts Pagora, on the documents given as arguments or on the library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
args=()
for arg in "$@"; do
  # Relative paths are resolved here, since the program starts from the checkout.
  if [[ -e $arg ]]; then args+=("$(realpath "$arg")"); else args+=("$arg"); fi
done
exec build/pagora "${args[@]}"
