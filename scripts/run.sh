#!/bin/sh
# Installs what is missing, builds, and starts the program. Without a camera attached,
# VONDRA_SIMULATE gives a simulated one; set VONDRA_SIMULATE= (empty) to use real cameras only.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
export VONDRA_SIMULATE="${VONDRA_SIMULATE-usb}"
if [ -x build/bin/lumavist ]; then
  exec build/bin/lumavist "$@"
fi
exec build/bin/vondra_demo "$@"
