#!/bin/sh
# Installs what is missing, builds, and starts the program. Without a camera attached,
# VONDRA_SIMULATE gives a simulated one; set VONDRA_SIMULATE= (empty) to use real cameras only.
# --astronomy (first argument) starts the astronomy edition (FITS, SER stacking, live stacking).
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
export VONDRA_SIMULATE="${VONDRA_SIMULATE-usb}"
program=lumavist
if [ "${1-}" = "--astronomy" ]; then
  shift
  program=lumavist-astro
fi
if [ -x "build/bin/$program" ]; then
  exec "build/bin/$program" "$@"
fi
exec build/bin/vondra_demo "$@"
