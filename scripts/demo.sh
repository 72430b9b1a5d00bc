#!/usr/bin/env bash
# Starts veltrane-standin on a free loopback port and opens Veltrane against it.
# Stops the stand-in when Veltrane exits (or on Ctrl-C). Extra arguments go to Veltrane.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/default
standin=$bin/src/standin/veltrane-standin
app=$bin/src/app/veltrane

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "No display found. Veltrane is a desktop program; on a machine without a screen run it under Xvfb:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' ./run"
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/veltrane-standin.XXXXXX")
"$standin" --port 0 >"$log" 2>&1 &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; rm -f "$log"' EXIT INT TERM

address=""
for _ in $(seq 1 100); do
  address=$(sed -n 's|^listening on http://||p' "$log" | head -n 1)
  [[ -n "$address" ]] && break
  kill -0 "$standin_pid" 2>/dev/null || { cat "$log"; echo "veltrane-standin did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$address" ]] || { echo "veltrane-standin did not report its address" >&2; exit 1; }
echo "veltrane-standin serves web search, link index and PageRank at http://$address"

# Sample backlink exports of one stand-in site, one per tool's format, for Import Backlinks.
samples=$bin/backlink-samples
if command -v curl >/dev/null; then
  mkdir -p "$samples"
  for name in ahrefs.csv majestic.csv moz.csv semrush.csv search-console.csv search-console-localized.csv plain.txt; do
    curl -fsS -o "$samples/$name" "http://$address/backlinks/$name?p=garden-tools-3.com" || true
  done
  echo "sample backlink exports of garden-tools-3.com: $samples (Deep Link Analysis > Import Backlinks...)"
  # The windows' file dialogs open there the first time.
  export VELTRANE_SAMPLES_DIR=$PWD/$samples
fi

echo "web graph domain ranks: Settings... > Download ranks... (or veltrane ranks download with the same options)"

export QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-$([[ $(id -u) -eq 0 ]] && echo 1 || echo 0)}
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking --disable-component-update --no-first-run}"
# Today's services are played by the stand-in too, with its documented demo key (the
# environment variables win over the keyring; only when the user has set none).
export VELTRANE_OPENPAGERANK_KEY=${VELTRANE_OPENPAGERANK_KEY:-veltrane-demo-key}
export VELTRANE_SERPAPI_KEY=${VELTRANE_SERPAPI_KEY:-veltrane-demo-key}
export VELTRANE_SERPER_KEY=${VELTRANE_SERPER_KEY:-veltrane-demo-key}
export VELTRANE_DATAFORSEO_LOGIN=${VELTRANE_DATAFORSEO_LOGIN:-veltrane-demo}
export VELTRANE_DATAFORSEO_PASSWORD=${VELTRANE_DATAFORSEO_PASSWORD:-veltrane-demo-key}
export VELTRANE_MOZ_TOKEN=${VELTRANE_MOZ_TOKEN:-veltrane-demo-key}
if [[ -x "$app" ]]; then
  "$app" --search-host "$address" --link-index-host "$address" --pagerank-host "$address" \
    --openpagerank-url "http://$address" --serpapi-url "http://$address" --serper-url "http://$address" \
    --dataforseo-url "http://$address" --moz-url "http://$address" \
    --commoncrawl-url "http://$address" --commoncrawl-index-url "http://$address" "$@"
else
  echo "Veltrane itself is not built yet; press Ctrl-C to stop the stand-in."
  wait "$standin_pid"
fi
