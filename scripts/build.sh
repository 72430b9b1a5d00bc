#!/usr/bin/env bash
# Configures (once) and builds one preset incrementally: scripts/build.sh [preset] [cmake --build args...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DVELTRANE_WERROR=ON)
if [[ ! -f build/$preset/CMakeCache.txt ]]; then
  cmake --preset "$preset" "${extra[@]}" >/dev/null
fi
cmake --build --preset "$preset" "$@"
