#!/bin/sh
# Configures and builds the whole tree in ./build (Release). Shared by the run and test commands,
# so running one after the other rebuilds nothing.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/build.ninja ]; then
  # A compiler warning fails the build (the tree builds without one on Debian 12).
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_WERROR=ON
fi
cmake --build build -j "$jobs"
