#!/usr/bin/env bash
# Builds the libraries the Windows build of the core needs (GoogleTest, brotli,
# RE2) once, from Debian's own sources, with mingw-w64 into a cache folder:
#   ${PAGORA_WINDOWS_DEPS:-$HOME/.cache/pagora-windows-deps}/prefix
# nlohmann-json is header-only and comes from Debian's headers. A finished
# cache is kept until this script's list of versions changes; delete the folder
# to build it again.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
deps=${PAGORA_WINDOWS_DEPS:-$HOME/.cache/pagora-windows-deps}
prefix=$deps/prefix
jobs=${PAGORA_WINDOWS_JOBS:-4}

# The source packages of the main archive (the security archive serves no
# sources). Bumping one here rebuilds the cache.
packages=(brotli re2)
stamp="gtest=$(dpkg-query -W -f '${Version}' googletest) ${packages[*]} toolchain=$(sha256sum cmake/mingw-w64.cmake | cut -c1-16)"
if [[ -f $deps/complete && $(cat "$deps/complete") == "$stamp" ]]; then
  exit 0
fi
if [[ -f $deps/complete ]]; then
  rm -rf "$deps"
fi
mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$prefix/include"

# apt-get source with a source list of our own, so the machine's apt setup is
# left as it is.
cat >"$deps/apt/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
LIST
apt_own=(-o Dir::Etc::sourcelist="$deps/apt/sources.list" -o Dir::Etc::sourceparts=-
         -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache" -o APT::Get::List-Cleanup=0)
if [[ ! -f $deps/src/fetched ]]; then
  apt-get "${apt_own[@]}" -qq update 2>&1 | grep -v '^W: Download is performed unsandboxed' || true
  (cd "$deps/src" && apt-get "${apt_own[@]}" -qq source --only-source "${packages[@]}" 2>&1 >/dev/null |
    grep -v '^W: Download is performed unsandboxed' || true)
  touch "$deps/src/fetched"
fi

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DPAGORA_WINDOWS_DEPS="$deps"
       -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
       -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
# Each library once; an interrupted run goes on with the next one missing.
build() {
  local name=$1 source=$2
  shift 2
  [[ -f $deps/built-$name ]] && return 0
  echo "windows-deps: $name"
  cmake -S "$source" -B "$deps/build/$name" "${cross[@]}" "$@" >"$deps/build-$name.log"
  cmake --build "$deps/build/$name" -j "$jobs" >>"$deps/build-$name.log"
  cmake --install "$deps/build/$name" >>"$deps/build-$name.log"
  touch "$deps/built-$name"
}

build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
build brotli "$(echo "$deps"/src/brotli-*/)" -DBROTLI_DISABLE_TESTS=ON
# Debian's RE2 sources leave out the generated tables; they are made again
# from Debian's Unicode data, as Debian's own build does.
re2_source=$(echo "$deps"/src/re2-*/)
(cd "$re2_source" &&
  perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc)
build re2 "$re2_source" -DRE2_BUILD_TESTING=OFF
cp -r /usr/include/nlohmann "$prefix/include/"

echo "$stamp" >"$deps/complete"
