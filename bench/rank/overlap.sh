#!/usr/bin/env bash
# Requests in flight at once: `veltrane rank` over 200 phrases x 3 pages (depth 30, a domain
# that is never found) and `veltrane keywords` over 40 phrases with SerpApi, Open PageRank and
# DataForSEO, against a stand-in whose data services answer 300 ms late and without a rate limit.
# bench/rank/overlap.sh [build/default]
set -euo pipefail
build=${1:-build/default}
out=$(mktemp -d)
trap 'kill "$standin" 2>/dev/null; rm -rf "$out"' EXIT
"$build/src/standin/veltrane-standin" --port 0 --api-rate 0 --api-latency-ms 300 >"$out/standin" &
standin=$!
until grep -q listening "$out/standin" 2>/dev/null; do sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$out/standin")
export VELTRANE_SERPAPI_URL=$base VELTRANE_OPENPAGERANK_URL=$base VELTRANE_DATAFORSEO_URL=$base
export VELTRANE_SERPAPI_KEY=veltrane-demo-key VELTRANE_OPENPAGERANK_KEY=veltrane-demo-key
export VELTRANE_DATAFORSEO_LOGIN=veltrane-demo VELTRANE_DATAFORSEO_PASSWORD=veltrane-demo-key
words() { for a in $1; do for b in $2; do echo "$a $b"; done; done; }
words "espresso mountain garden running solar yoga kettle hiking desk wool" \
  "beans bikes tools shoes panels mats lamps blankets knives jackets boots cups rugs pans bags hats gloves socks chairs tables" \
  >"$out/rank.txt"
words "espresso mountain garden running solar yoga kettle hiking" "beans bikes tools shoes panels" >"$out/keywords.txt"
veltrane=$build/src/app/veltrane
"$veltrane" rank "$out/rank.txt" --domain absent.localhost --depth 30 --search serpapi --dry-run
start=$(date +%s.%N)
"$veltrane" rank "$out/rank.txt" --domain absent.localhost --depth 30 --search serpapi --concurrency 8 -q -o /dev/null
end=$(date +%s.%N)
echo "rank: $(echo "$end - $start" | bc) s against a floor of 600 x 0.3 / 8 = 22.5 s (goal 27 s)"
start=$(date +%s.%N)
"$veltrane" keywords "$out/keywords.txt" --search serpapi --authority openpagerank --links dataforseo --no-history -q \
  -o /dev/null
end=$(date +%s.%N)
echo "keywords: $(echo "$end - $start" | bc) s against a floor of 40 x 3 x 0.3 / 8 = 4.5 s (goal 6.75 s)"
