#!/bin/sh
# Installs what the build and the tests need on Debian 12 (bookworm).
# Idempotent: when every package is already installed it does nothing. Extra packages may be named
# as arguments (the screenshot script adds its own).
set -eu
export DEBIAN_FRONTEND=noninteractive

PACKAGES="build-essential clang cmake ninja-build pkg-config ccache mold \
  libwxgtk3.2-dev \
  libusb-1.0-0-dev libcfitsio-dev libfftw3-dev libluajit-5.1-dev \
  libbz2-dev zlib1g-dev libminizip-dev libzip-dev \
  libxlsxwriter-dev libboost-dev nlohmann-json3-dev libeigen3-dev libpugixml-dev libcurl4-openssl-dev \
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql mariadb-server odbc-mariadb \
  libhwy-dev libopencv-dev \
  libtiff-dev libpng-dev libjpeg-dev libwebp-dev librsvg2-dev \
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libv4l-dev libudev-dev \
  libgtest-dev libgmock-dev libbenchmark-dev python3-astropy fitsverify python3-openpyxl \
  libimage-exiftool-perl dcraw ffmpeg libfaketime \
  xvfb xauth openbox adwaita-icon-theme libgl-dev libgl1-mesa-dri \
  libfreetype-dev libfontconfig-dev fonts-dejavu-core $*"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "installing:$missing"
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing
