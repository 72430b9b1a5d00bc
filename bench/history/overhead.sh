#!/usr/bin/env bash
# What recording adds to a 100,000-page `backlinks --each-page` run: the same run with
# --no-history and with a history of its own, against a stand-in with 1000 loopback sites.
#   bench/history/overhead.sh [build/default] [pages=100000]
set -euo pipefail
B=${1:-build/default}
pages=${2:-100000}
work=$(mktemp -d)
standin=
trap '[[ -n $standin ]] && kill "$standin"; rm -rf "$work"' EXIT
"$B/src/standin/veltrane-standin" --port 0 --loopback-sites 1000 >"$work/standin.log" &
standin=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/standin.log")
  [[ -n $port ]] && break
  sleep 0.1
done
curl -sf "http://127.0.0.1:$port/bench/pages?n=$pages&to=garden-tools.com" >"$work/list.txt"
run() {
  /usr/bin/time -f "%e s, peak %M KB" "$B/src/app/veltrane" backlinks "$work/list.txt" --site garden-tools.com \
    --each-page -q --pagerank-host "127.0.0.1:$port" -o /dev/null "$@"
}
echo "--no-history:"
run --no-history
echo "recorded:"
run --db "$work/history.sqlite"
ls -l "$work/history.sqlite" | awk -v n="$pages" '{printf "history file %d bytes, %.1f bytes per row\n", $5, $5 / n}'
