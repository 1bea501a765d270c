#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
set -euo pipefail

VX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libglx-dev libxkbcommon-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev curl python3-pyftpdlib nlohmann-json3-dev
  fonts-liberation
  xvfb xauth
  gnome-keyring dbus-daemon libdbus-1-dev python3-dbusmock
  desktop-file-utils xdg-utils libfile-mimeinfo-perl shared-mime-info poppler-utils libglib2.0-bin
  libqt6svg6 python3-openssl openssh-server openssh-client vsftpd lftp neovim
)

vx_install_packages() {
  local missing=()
  for p in "${VX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

# vx_build DIR BUILD_TYPE [extra cmake arguments...]
vx_build() {
  local dir=$1 type=$2
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$VX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  fi
  cmake --build "$dir" --parallel
}
