#!/bin/sh
# Installs the Debian 12 packages Pellow needs to build, run and test, skipping
# what is already there. This is the one list; every other script calls it.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config lld valgrind
  clang-14 libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libx11-dev libglib2.0-dev
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool openbox xclip
  fonts-dejavu-core fonts-noto-mono fonts-urw-base35 fonts-liberation2 fontconfig
  python3 locales
  scdoc librsvg2-bin desktop-file-utils appstream dpkg-dev file
  iproute2
  libpcap-dev tshark socat
  iperf3 sockperf packetsender
  prometheus-cpp-dev prometheus nftables systemd
  iperf3 tcpreplay
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
