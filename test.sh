#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest.
# VX_BUILD_DIR and VX_CMAKE_ARGS choose another build (the CI's sanitizer build).
set -euo pipefail
VX_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$VX_ROOT/tools/setup.sh"
vx_install_packages
# The same build folder as ./run.sh: what one compiled the other reuses.
build=${VX_BUILD_DIR:-$VX_ROOT/build}
# shellcheck disable=SC2086
vx_build "$build" "${VX_BUILD_TYPE:-RelWithDebInfo}" -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=OFF ${VX_CMAKE_ARGS:-}
vx_unpack_proftpd "$build/third_party/proftpd"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
