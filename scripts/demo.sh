#!/usr/bin/env bash
# Starts veltrane-standin on a fixed loopback port and opens Veltrane against it; writes
# build/default/demo.env, which points the commands of any shell at the same stand-in.
# Stops the stand-in when Veltrane exits (or on Ctrl-C). Extra arguments go to Veltrane.
#   --no-windows        serve the stand-in for the commands only, until Ctrl-C
#   VELTRANE_DEMO_PORT  the port (default 8180); when it is busy the next free one of the
#                       following 19 is taken, and said
#   VELTRANE_BUILD_DIR  the build to run (default build/default)
#   VELTRANE_DEMO_ENV   where to write the variables (default build/default/demo.env); the
#                       sample files go beside it
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${VELTRANE_BUILD_DIR:-build/default}
standin=$bin/src/standin/veltrane-standin
app=$bin/src/app/veltrane
env_file=${VELTRANE_DEMO_ENV:-$bin/demo.env}

windows=1
if [[ "${1:-}" == --no-windows ]]; then
  windows=0
  shift
fi

if [[ $windows -eq 1 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "No display found. Veltrane is a desktop program; on a machine without a screen run it under Xvfb:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' ./run"
  echo "or serve the stand-in for the commands only: ./run --no-windows"
  exit 2
fi

wanted=${VELTRANE_DEMO_PORT:-8180}
if ! [[ "$wanted" =~ ^[0-9]{1,5}$ ]] || ((wanted < 1 || wanted > 65535)); then
  echo "VELTRANE_DEMO_PORT must be a port number from 1 to 65535, not: $wanted" >&2
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/veltrane-standin.XXXXXX")
standin_pid=""
trap '[[ -n "$standin_pid" ]] && { kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; }; rm -f "$log"' EXIT
trap 'exit 130' INT TERM

# The linking pages are named NAME.localhost:PORT, so one port for every session keeps their
# addresses, and the history compares the same pages from one day to the next.
start_standin() { # port; sets address, or returns 1 when that port is taken
  "$standin" --port "$1" >"$log" 2>&1 &
  standin_pid=$!
  address=""
  for _ in $(seq 1 100); do
    address=$(sed -n 's|^listening on http://||p' "$log" | head -n 1)
    [[ -n "$address" ]] && return 0
    if ! kill -0 "$standin_pid" 2>/dev/null; then
      wait "$standin_pid" 2>/dev/null || true
      standin_pid=""
      grep -q "cannot listen" "$log" && return 1
      cat "$log" >&2
      echo "veltrane-standin did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "veltrane-standin did not report its address" >&2
  exit 1
}

address=""
for port in $(seq "$wanted" $((wanted + 19 > 65535 ? 65535 : wanted + 19))); do
  start_standin "$port" && break
done
if [[ -z "$address" ]]; then
  echo "ports $wanted to $((wanted + 19)) are all busy; choose another with VELTRANE_DEMO_PORT=N ./run" >&2
  exit 1
fi
port=${address##*:}
if [[ "$port" != "$wanted" ]]; then
  echo "port $wanted is busy: the stand-in took $port instead (VELTRANE_DEMO_PORT=N chooses one). Its linking"
  echo "pages then have other addresses than in sessions on $wanted: history changes lists them as new and gone."
fi
base="http://$address"
echo "veltrane-standin serves web search, link index, PageRank and today's services at $base"

samples=$(dirname "$env_file")/backlink-samples
mkdir -p "$samples"
samples=$(cd "$samples" && pwd)
# Sample backlink exports of one stand-in site, one per tool's format, for Import Backlinks,
# and phrases for a keyword run.
if command -v curl >/dev/null; then
  for name in ahrefs.csv majestic.csv moz.csv semrush.csv search-console.csv search-console-localized.csv plain.txt; do
    curl -fsS -o "$samples/$name" "$base/backlinks/$name?p=garden-tools-3.com" || true
  done
fi
printf '%s\n' "garden tools" "seo software" "cheap flights" >"$samples/phrases.txt"
echo "sample files (backlink exports of garden-tools-3.com, phrases.txt): $samples"

# Today's services are played by the stand-in too, with its documented demo keys: only those
# work there, so demo.env sets them whatever the shell had.
mkdir -p "$(dirname "$env_file")"
cat >"$env_file.part" <<EOF
# Written by ./run: points the veltrane commands of this shell at the stand-in it serves at
# $base (while ./run runs). Use: source $env_file
export PATH="$(cd "$bin" && pwd)/src/app:\$PATH"
export VELTRANE_STANDIN=$base
export VELTRANE_DEMO_PORT=$port
export VELTRANE_DEMO_SAMPLES=$samples
export VELTRANE_SEARCH_HOST=$address
export VELTRANE_LINK_INDEX_HOST=$address
export VELTRANE_PAGERANK_HOST=$address
export VELTRANE_OPENPAGERANK_URL=$base
export VELTRANE_SERPAPI_URL=$base
export VELTRANE_SERPER_URL=$base
export VELTRANE_DATAFORSEO_URL=$base
export VELTRANE_MOZ_URL=$base
export VELTRANE_COMMONCRAWL_URL=$base
export VELTRANE_COMMONCRAWL_INDEX_URL=$base
export VELTRANE_OPENPAGERANK_KEY=veltrane-demo-key
export VELTRANE_SERPAPI_KEY=veltrane-demo-key
export VELTRANE_SERPER_KEY=veltrane-demo-key
export VELTRANE_DATAFORSEO_LOGIN=veltrane-demo
export VELTRANE_DATAFORSEO_PASSWORD=veltrane-demo-key
export VELTRANE_MOZ_TOKEN=veltrane-demo-key
EOF
mv "$env_file.part" "$env_file"
echo "the commands against it, in another shell: source $env_file"
echo "change a linking page between two runs: curl '$base/standin/change?page=URL&to=nolink|nofollow|notfound|text:WORDS|restore'"
echo "web graph domain ranks: Settings... > Download ranks... (or veltrane ranks download after sourcing demo.env)"

# A demo project that tracks a domain and two competitors on the stand-in's search service,
# kept in the history the windows and commands use; a later ./run brings it up to date
# (this session's port) instead of adding a second one.
demo_project="garden tools demo"
printf '%s\n' "garden tools" "garden tools online" "garden tools shop" >"$samples/rank-phrases.txt"
if [[ -x "$app" ]]; then
  project_args=(--site "http://garden-tools-online.localhost:$port/" --phrases "$samples/rank-phrases.txt"
    --domain garden-tools-online.localhost --competitor garden-tools.localhost
    --competitor garden-tools-online-forum.localhost --market us:en --depth 30 --search serpapi
    --rule overtaken --rule visibility-drop=20 -q)
  if "$app" project show "$demo_project" >/dev/null 2>&1; then
    action=edit
  else
    action=add
  fi
  if "$app" project "$action" "$demo_project" "${project_args[@]}"; then
    echo "demo project \"$demo_project\" (rank tracking of garden-tools-online.localhost): veltrane project run '$demo_project'"
  else
    echo "the demo project could not be set up; the rest of the demo is not affected" >&2
  fi
fi

if [[ $windows -eq 0 ]]; then
  echo "serving until Ctrl-C"
  wait "$standin_pid"
  exit 0
fi

export QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-$([[ $(id -u) -eq 0 ]] && echo 1 || echo 0)}
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking --disable-component-update --no-first-run}"
# The windows read the same variables as the commands; options given to ./run win over them.
# shellcheck source=/dev/null
source "$env_file"
if [[ -x "$app" ]]; then
  "$app" "$@"
else
  echo "Veltrane itself is not built yet; press Ctrl-C to stop the stand-in."
  wait "$standin_pid"
fi
