#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
set -euo pipefail

VX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-wayland libgl-dev libglx-dev libxkbcommon-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev libssh-dev curl python3-pyftpdlib nlohmann-json3-dev openssl
  rapidjson-dev  # vxls parses a large message in place (lsp/JsonParse.cpp)
  fonts-liberation
  xvfb xauth xdotool
  gnome-keyring dbus-daemon libdbus-1-dev python3-dbusmock systemd
  desktop-file-utils xdg-utils libfile-mimeinfo-perl shared-mime-info poppler-utils libglib2.0-bin
  libqt6svg6 python3-openssl openssh-server openssh-client vsftpd lftp neovim weston lintian
  clang  # the fuzz targets: libFuzzer with the sanitizers (tools/fuzz-smoke.sh)
  python3-jsonschema  # the SARIF test: Vxcheck's log against the SARIF 2.1.0 JSON schema
  python3-yaml  # the README's CronJob example, read as YAML
  # The editors whose tests read the generated syntax definitions.
  libkf5syntaxhighlighting-tools vim
  # The runner's image test: podman builds it from a debootstrap base.
  podman debootstrap
  # What the unpacked proftpd of the TLS tests loads (see vx_unpack_proftpd).
  libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23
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
  # Another package manager (an update running on a fresh desktop, say) may hold apt's lock:
  # apt waits for it rather than failing at once.
  local wait=(-o DPkg::Lock::Timeout=600)
  echo "(If another package manager is running, this waits up to 10 minutes for it to finish.)"
  "${sudo[@]}" apt-get "${wait[@]}" update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y "${missing[@]}"
}

# vx_build DIR BUILD_TYPE [extra cmake arguments...]: configures DIR (again, when its settings
# differ; quick when they do not) and builds VX_TARGET, everything when it is unset.
vx_build() {
  local dir=$1 type=$2
  shift 2
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$VX_ROOT" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  if [ -n "${VX_TARGET:-}" ]; then
    cmake --build "$dir" --parallel --target "$VX_TARGET"
  else
    cmake --build "$dir" --parallel
  fi
}

# vx_unpack_proftpd DIR: unpacks Debian's proftpd with its TLS module into DIR (DIR/usr/sbin/proftpd),
# unless it is there. Debian's proftpd-core and vsftpd conflict, so the tests take proftpd from its
# packages without installing it. Without the packages (no network, say) it says so and goes on:
# the proftpd tests then skip with a message.
vx_unpack_proftpd() {
  local dir=$1
  [ -x "$dir/usr/sbin/proftpd" ] && [ -f "$dir/usr/lib/proftpd/mod_tls.so" ] && return 0
  local work
  work=$(mktemp -d)
  if (cd "$work" && apt-get download proftpd-core proftpd-mod-crypto >/dev/null 2>&1); then
    mkdir -p "$dir"
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  else
    echo "Could not download proftpd-core and proftpd-mod-crypto: the proftpd tests will skip." >&2
  fi
  rm -rf "$work"
}
