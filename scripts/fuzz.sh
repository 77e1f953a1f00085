#!/bin/sh
# Builds the libFuzzer targets of every reader of outside data (camera library, image files,
# program files, scripts) with clang, ASan and UBSan in build-fuzz, and runs each for a while:
#   scripts/fuzz.sh [seconds per target, default 120] [target ...]
# Targets are named without their "fuzz_" prefix; without names, every target the build lists
# in build-fuzz/fuzz/targets.txt runs. A target's corpus grows in build-fuzz/corpus/<target>,
# starting from the valid files in testing/fuzz_seeds/<target> where there are some;
# a crash leaves its input in build-fuzz/artifacts/<target>/ and makes the script fail.
# JOBS (default 4) bounds the build.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-120}"
[ $# -gt 0 ] && shift
jobs="${JOBS:-4}"
targets="$*"

./scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev
fi
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_FUZZ=ON \
    -DSUITE_BUILD_TESTS=OFF -DSUITE_BUILD_GUI=ON -DSUITE_BUILD_BENCH=OFF
fi
if [ -z "$targets" ]; then
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  # Written when the build configures, so it also names targets added since the last run.
  targets=$(sed -n 's/^fuzz_//p' build-fuzz/fuzz/targets.txt)
else
  set --
  for t in $targets; do set -- "$@" "fuzz_$t"; done
  cmake --build build-fuzz -j "$jobs" --target "$@"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in $targets; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
  # Read, never written: new inputs go to the first folder.
  seeds=""
  [ -d "testing/fuzz_seeds/$t" ] && seeds="testing/fuzz_seeds/$t"
  echo "== fuzz_$t for ${seconds}s"
  if ! "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=200000 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t/" "build-fuzz/corpus/$t" $seeds \
      >"build-fuzz/fuzz_$t.log" 2>&1; then
    status=1
    echo "fuzz_$t FAILED: see build-fuzz/fuzz_$t.log"
    tail -40 "build-fuzz/fuzz_$t.log"
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/fuzz_$t.log" | tr '\n' ' '
    echo
  fi
done
exit $status
