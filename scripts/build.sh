#!/bin/sh
# Configures and builds the whole tree in ./build (Release). Shared by the run and test commands,
# so running one after the other rebuilds nothing.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/build.ninja ]; then
  # clang when installed (scripts/install-deps.sh installs it): a cold build takes about two thirds of GCC's
  # CPU. CXX set in the environment chooses instead (CC=gcc CXX=g++ ./scripts/build.sh for GCC);
  # the choice stays with ./build until it is removed.
  if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
    export CC=clang CXX=clang++
  fi
  # A compiler warning fails the build (the tree builds without one on Debian 12, with either compiler).
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_WERROR=ON
fi
cmake --build build -j "$jobs"
