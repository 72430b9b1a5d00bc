#!/usr/bin/env bash
# Configures (once) and builds one preset incrementally: scripts/build.sh [preset] [cmake --build args...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
# Let clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
shift || true
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DVELTRANE_WERROR=ON)
# Configure every time (a few seconds): targets added by a new CMakeLists line become known.
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset" "$@"
