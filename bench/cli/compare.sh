#!/usr/bin/env bash
# By hand: the backlinks command against the transport floor and against linkchecker.
#   bench/cli/compare.sh [build dir] [runs]
# 1. 1000 linking pages on 1000 stand-in sites, each on a loopback address of its own
#    (127.1.x.y, so no client needs to resolve a name), 50 at a time:
#    veltrane backlinks --workers 50; curl --parallel --parallel-max 50 fetching the same
#    pages and their PageRank requests; linkchecker -r0 -t50; the start-up of
#    veltrane backlinks --help; then Check List in the deep link window over the same pages.
# 2. The same pages with 200 ms of server latency on every page: the floor is
#    1000 / 50 x 0.2 s = 4 s.
# 3. Peak resident memory of veltrane backlinks over a list of 100,000 pages.
set -euo pipefail
B=$(realpath "${1:-build/default}")
RUNS=${2:-5}
work=$(mktemp -d)
standin=
stop_standin() { [[ -n $standin ]] && kill "$standin" && wait "$standin" 2>/dev/null; standin=; }
trap 'stop_standin; rm -rf "$work"' EXIT

# start_standin [options...]: a stand-in with 1000 loopback sites; sets $port.
start_standin() {
  "$B/src/standin/veltrane-standin" --port 0 --loopback-sites 1000 "$@" >"$work/standin.log" &
  standin=$!
  for _ in $(seq 50); do
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/standin.log")
    [[ -n $port ]] && return
    sleep 0.1
  done
  echo "the stand-in did not start" >&2; exit 1
}

# the linking pages to check: n pages, round-robin over the 1000 sites, none of them a stall
page_list() { curl -sf "http://127.0.0.1:$port/bench/pages?n=$1&to=garden-tools.com" >"$2"; }

compare() {
  local label=$1
  page_list 1000 "$work/list.txt"
  echo "== $label: $(wc -l <"$work/list.txt") pages on $(cut -d/ -f3 "$work/list.txt" | sort -u | wc -l) hosts"
  # curl fetches the pages and the PageRank queries veltrane sends: one for each page whose
  # link it finds (a first run of veltrane says which). Like veltrane, which opens a
  # connection per download, it closes each connection: reusing one to the stand-in's
  # PageRank address costs curl more than it saves (0.67 s against 0.11 s for 746 queries).
  "$B/src/app/veltrane" backlinks "$work/list.txt" --site garden-tools.com --workers 50 -q -o "$work/out.csv" \
    --pagerank-host "127.0.0.1:$port"
  awk -F, '$2 == "OK" { print $1 }' "$work/out.csv" | "$B/bench/cli/pagerank_requests" "127.0.0.1:$port" \
    >"$work/pagerank.txt"
  cat "$work/list.txt" "$work/pagerank.txt" | sed 's/.*/url = "&"\noutput = "\/dev\/null"/' >"$work/curl.cfg"
  # linkchecker drops root rights to "nobody", who must read the list and write its log
  chmod 777 "$work"; chmod 644 "$work/list.txt"
  hyperfine --runs "$RUNS" --warmup 1 --export-markdown "$work/$label.md" \
    -n veltrane "$B/src/app/veltrane backlinks $work/list.txt --site garden-tools.com --workers 50 -q -o $work/out.csv --pagerank-host 127.0.0.1:$port" \
    -n curl "curl -s --parallel --parallel-immediate --parallel-max 50 --max-time 5 -H 'Connection: close' -K $work/curl.cfg" \
    -n linkchecker "linkchecker -r0 -t50 --no-status --no-warnings -q --timeout 5 --stdin < $work/list.txt || true" \
    -n "veltrane start-up" "$B/src/app/veltrane backlinks --help"
  cat "$work/$label.md"
  echo "veltrane's table: $(($(wc -l <"$work/out.csv") - 1)) rows; statuses:"
  cut -d, -f2 "$work/out.csv" | tail -n +2 | sort | uniq -c
  # What linkchecker checked, once: with -v its log has one line per address it fetched.
  linkchecker -r0 -t50 -v --no-status -o none -F "csv/utf-8/$work/lc.csv" --timeout 5 --stdin \
    <"$work/list.txt" >/dev/null 2>&1 || true
  echo "linkchecker checked $(grep -c '^http://127.1' "$work/lc.csv" 2>/dev/null || echo 0) addresses"
  for _ in $(seq "$RUNS"); do
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" \
      "$B/bench/deeplink/checklist_bench" "$work/list.txt" garden-tools.com "127.0.0.1:$port" 50
  done
}

start_standin
compare plain
stop_standin

start_standin --latency-ms 200
compare latency-200ms
stop_standin

start_standin
page_list 100000 "$work/big.txt"
echo "== 100,000 pages on $(cut -d/ -f3 "$work/big.txt" | sort -u | wc -l) hosts ($(du -h "$work/big.txt" | cut -f1) list)"
# --each-page: every page is downloaded (the same-domain rule would check one page a site);
# the same 1000 sites, so --per-host 2 keeps at most 2 downloads on each.
for rule in --each-page ""; do
  /usr/bin/time -v "$B/src/app/veltrane" backlinks "$work/big.txt" --site garden-tools.com --workers 50 -q \
    -o "$work/big.csv" --pagerank-host "127.0.0.1:$port" $rule 2>"$work/time.txt"
  echo "-- ${rule:-same-domain rule on}"
  grep -E "Elapsed|Maximum resident" "$work/time.txt"
  echo "rows written: $(($(wc -l <"$work/big.csv") - 1)) ($(du -h "$work/big.csv" | cut -f1)); statuses:"
  cut -d, -f2 "$work/big.csv" | tail -n +2 | sort | uniq -c
done
