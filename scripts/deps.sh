#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vestary need.
# Quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format-14 libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev libqt6svg6
  zlib1g-dev libdeflate-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zip unzip p7zip-full python3
  xvfb xauth xdotool trayer x11-apps imagemagick
  desktop-file-utils man-db librsvg2-bin
  libburn-dev libisofs-dev libisoburn-dev xorriso
  libssl-dev rclone dunst dbus-daemon dbus-bin
  lintian appstream systemd tzdata pigz
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
