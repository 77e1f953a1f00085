#!/bin/sh
# Installs what is missing, builds, and runs every test under one virtual X server.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
# JOBS bounds the build and the test run (default: one job per core).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Each window test program starts an X server of its own (testsupport/wx_session.h); this one
# serves whatever else needs a display. Each program has its
# own time limit (its TIMEOUT property); --timeout only bounds a case registered on its own.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --test-dir build --output-on-failure --timeout 120 -j "$jobs" "$@"
