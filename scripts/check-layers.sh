#!/usr/bin/env bash
# Checks that every #include of our own headers points down the layers:
#   core <- net, store <- services <- gui <- keywords, deeplink, rank <- report <- cli, app
# (standin builds on core alone), that nothing outside src/app includes from it, and that
# each src/ folder builds only its own sources.
# Prints each offending include; exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [core]="core"
  [net]="core net"
  [store]="core store"
  [services]="core net store services"
  [gui]="core net store services gui"
  [keywords]="core net store services gui keywords"
  [deeplink]="core net store services gui deeplink"
  [rank]="core net store services gui rank"
  [report]="core net store services gui rank report"
  [cli]="core net store services gui keywords deeplink rank report cli"
  [standin]="core standin"
  [app]="core net store services gui keywords deeplink rank report cli app"
)

bad=0
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  target=${header%%/*}
  [[ "$header" == */* ]] || continue
  if [[ $file == src/* ]]; then
    layer=$(cut -d/ -f2 <<<"$file")
    ok=${allowed[$layer]:-}
  else
    # Tests, tools and benchmarks may use any library, but never the app folder's insides
    # unless they test or run the app itself.
    ok="core net store services gui keywords deeplink rank report cli standin"
    [[ $file == tests/app/* ]] && ok+=" app"
  fi
  if [[ " $ok " != *" $target "* ]]; then
    echo "layer violation: $line"
    bad=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' src tests tools bench)
# Each src/ folder builds its own sources only.
while IFS= read -r line; do
  echo "source from another folder: $line"
  bad=1
done < <(grep -n 'CMAKE_SOURCE_DIR}/src/\|\.\./' src/*/CMakeLists.txt || true)
if ((bad)); then exit 1; fi
echo "layers: every include points downwards"
