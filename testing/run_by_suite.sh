#!/bin/sh
# Runs a GoogleTest program one process per test suite. Window fixtures start the toolkit (and
# some an X server of their own) once per suite, and the toolkit cannot start a second time in
# one process.
#   run_by_suite.sh program [GoogleTest arguments...]
set -u
program=$1
shift
# A --gtest_filter among the arguments narrows the suites run.
if ! list=$("$program" --gtest_list_tests "$@"); then
  echo "$program: could not list its tests" >&2
  exit 1
fi
# Suite lines start in the first column and end in a dot (a comment may follow); case lines are
# indented; the line GoogleTest's main prints first has spaces before its dot.
suites=$(printf '%s\n' "$list" | sed -n 's/^\([A-Za-z0-9_/]*\)\.\( .*\)\{0,1\}$/\1/p')
if [ -z "$suites" ]; then
  echo "$program: lists no test suites" >&2
  exit 1
fi
status=0
for suite in $suites; do
  if ! "$program" --gtest_brief=1 "--gtest_filter=$suite.*" "$@"; then
    echo "$program: suite $suite failed" >&2
    status=1
  fi
done
exit $status
