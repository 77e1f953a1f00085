#!/bin/sh
# Builds the suite with a sanitizer in a build folder of its own and runs every test under it:
#   scripts/sanitize.sh asan [ctest arguments...]   AddressSanitizer and UBSan, in build-asan
#   scripts/sanitize.sh tsan [ctest arguments...]   ThreadSanitizer, in build-tsan
#   scripts/sanitize.sh both                        one after the other
# The only suppressions are those for uninstrumented system libraries, in scripts/sanitizers.
# JOBS (default 4) bounds both the build and the test run.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
supp="$root/scripts/sanitizers"
jobs="${JOBS:-4}"
kind="${1:-both}"
[ $# -gt 0 ] && shift

run() {
  name=$1
  dir=$2
  flag=$3
  shift 3
  ./scripts/install-deps.sh
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-D$flag=ON" -DSUITE_BUILD_BENCH=OFF
  fi
  cmake --build "$dir" -j "$jobs"
  echo "== $name"
  # The sanitizers' dlopen stands in for the caller, so a test outside bin/ no longer finds the
  # modules there through its run path.
  LD_LIBRARY_PATH="$PWD/$dir/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$dir" --output-on-failure --timeout 1500 -j "$jobs" "$@"
}

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1"

case "$kind" in
  asan) run ASan build-asan SUITE_SANITIZE "$@" ;;
  tsan) run TSan build-tsan SUITE_TSAN "$@" ;;
  both)
    status=0
    run ASan build-asan SUITE_SANITIZE "$@" || status=1
    run TSan build-tsan SUITE_TSAN "$@" || status=1
    exit $status
    ;;
  *)
    echo "usage: $0 asan|tsan|both [ctest arguments...]" >&2
    exit 64
    ;;
esac
