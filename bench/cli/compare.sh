#!/usr/bin/env bash
# By hand: the backlinks command over 1000 linking pages of the stand-in against
# curl --parallel (the transport floor) and linkchecker -r0, 50 at a time each.
#   bench/cli/compare.sh [build dir]
set -euo pipefail
B=${1:-build/default}
work=$(mktemp -d)
"$B/src/standin/veltrane-standin" --port 0 >"$work/standin.log" &
standin=$!
trap 'kill $standin; rm -rf "$work"' EXIT
sleep 0.5
port=$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' "$work/standin.log" | head -1)
# The first 1000 pages of a big site's inlink export.
for i in $(seq 0 200); do
  curl -s "http://127.0.0.1:$port/export?p=big-garden-$i.com" | grep -o 'http://[^	]*' >"$work/all.txt" || true
  [[ $(wc -l <"$work/all.txt") -ge 1000 ]] && break
done
head -1000 "$work/all.txt" >"$work/list.txt"
echo "pages: $(wc -l <"$work/list.txt") on $(cut -d/ -f3 "$work/list.txt" | sort -u | wc -l) hosts"
sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$work/list.txt" >"$work/curl.cfg"
hyperfine --runs 3 --export-markdown "$work/result.md" \
  -n veltrane "$B/src/app/veltrane backlinks $work/list.txt --site big-garden.com --each-page --per-host 50 --workers 50 -q -o /dev/null --pagerank-host 127.0.0.1:$port" \
  -n curl "curl -s --parallel --parallel-max 50 --max-time 5 -K $work/curl.cfg || true" \
  -n linkchecker "linkchecker -r0 -t50 --no-status --no-warnings -q --timeout 5 $(sed 's/^/ /' "$work/list.txt" | tr -d '\n') || true"
cat "$work/result.md"
