#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the editor.
set -euo pipefail
VX_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$VX_ROOT/tools/setup.sh"
vx_install_packages
# The same build folder and type as ./test.sh, so that neither compiles what the other did; only
# what the program folder, an install and the package take is built here (no tests).
VX_TARGET=vx_installed_parts vx_build "$VX_ROOT/build" RelWithDebInfo -DVX_BUILD_BENCH=OFF

editor="$VX_ROOT/build/bin/Vornex"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<EOT
The editor is built, but this session has no display (neither DISPLAY nor WAYLAND_DISPLAY is set).
Start it from a desktop session with:
  $editor
or on a virtual display with:
  xvfb-run -a $editor
EOT
  exit 0
fi
exec "$editor"
