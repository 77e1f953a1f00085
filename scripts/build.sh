#!/bin/sh
# Configures and builds the whole tree in ./build (Release). Shared by the run and test commands,
# so running one after the other rebuilds nothing.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# JOBS bounds the build (default: one job per core).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The compilers of a fresh ./build: CC and CXX from the environment (one given alone, the other
# follows its name: CXX=g++ compiles C with gcc), else clang when installed (the setup installs
# it: a cold build takes about two thirds of GCC's CPU), else CMake's default, GCC.
chosen=""
if [ -n "${CC:-}" ] || [ -n "${CXX:-}" ]; then
  chosen=environment
  if [ -z "${CXX:-}" ]; then
    case "$CC" in
      *clang*) CXX=$(printf '%s' "$CC" | sed 's/clang/clang++/') ;;
      *gcc*) CXX=$(printf '%s' "$CC" | sed 's/gcc/g++/') ;;
      *cc) CXX=$(printf '%s' "$CC" | sed 's/cc$/c++/') ;;
    esac
  elif [ -z "${CC:-}" ]; then
    case "$CXX" in
      *clang++*) CC=$(printf '%s' "$CXX" | sed 's/clang++/clang/') ;;
      *g++*) CC=$(printf '%s' "$CXX" | sed 's/g++/gcc/') ;;
      *c++) CC=$(printf '%s' "$CXX" | sed 's/c++$/cc/') ;;
    esac
  fi
  if [ -z "${CC:-}" ] || [ -z "${CXX:-}" ]; then
    echo "build.sh: set both CC and CXX (CC=${CC:-} CXX=${CXX:-})" >&2
    exit 2
  fi
elif command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
  chosen=default
  CC=clang
  CXX=clang++
fi

# The file a compiler name leads to, links followed (g++ and c++ both lead to g++-12).
resolve() {
  path=$(command -v "$1" 2>/dev/null) || path=$1
  readlink -f "$path" 2>/dev/null || printf '%s\n' "$path"
}

if [ ! -f build/build.ninja ]; then
  if [ -n "$chosen" ]; then
    export CC CXX
  fi
  # A compiler warning fails the build (the tree builds without one on Debian 12, with either compiler).
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_WERROR=ON
elif [ -n "$chosen" ]; then
  # A build folder keeps the compilers it was configured with (CMake ignores CC and CXX then).
  have_cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/CMakeCache.txt 2>/dev/null || true)
  have_c=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' build/CMakeCache.txt 2>/dev/null || true)
  if [ -n "$have_cxx" ] && { [ "$(resolve "$have_cxx")" != "$(resolve "$CXX")" ] ||
    [ "$(resolve "$have_c")" != "$(resolve "$CC")" ]; }; then
    if [ "$chosen" = environment ]; then
      echo "build.sh: ./build compiles with $have_c and $have_cxx, not CC=$CC CXX=$CXX;" \
        "remove ./build to configure it with those, or unset CC and CXX to keep it" >&2
      exit 2
    fi
    echo "build.sh: ./build keeps the compilers it was configured with ($have_c, $have_cxx);" \
      "remove it to configure it anew with $CC and $CXX" >&2
  fi
fi
cmake --build build -j "$jobs"
