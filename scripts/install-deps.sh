#!/usr/bin/env bash
# Installs the Debian packages Voxmire builds, runs and tests with. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libogre-1.12-dev ogre-1.12-tools qt6-base-dev libgl-dev libglx-dev
  libsqlite3-dev sqlite3 liblz4-dev liblz4-1
  libmariadb-dev mariadb-server mariadb-client
  libpng-dev zlib1g-dev libexpat1-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libgl1-mesa-dri fonts-dejavu-core
  imagemagick optipng pngquant
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
