#!/usr/bin/env bash
# By hand: a monitor pass over P projects of N links each against the same checks as plain
# backlinks commands, one after another.  bench/monitor/monitor_vs_backlinks.sh [build dir] [P] [N]
# Goal: the monitor pass takes at most 1.1 x the commands. Both record in a history of their own;
# the projects check with their default options (details on), so the commands take --details.
set -euo pipefail
B=$(realpath "${1:-build/default}")
P=${2:-20}
N=${3:-1000}
work=$(mktemp -d)
standin=
trap '[[ -n $standin ]] && kill "$standin"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset VELTRANE_DB
"$B/src/standin/veltrane-standin" --port 0 --loopback-sites 1000 >"$work/standin.log" &
standin=$!
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/standin.log")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "the stand-in did not start" >&2; exit 1; }
V=$B/src/app/veltrane
hosts=(--pagerank-host "127.0.0.1:$port" --link-index-host "127.0.0.1:$port" --search-host "127.0.0.1:$port")
for i in $(seq "$P"); do
  curl -sf "http://127.0.0.1:$port/bench/pages?n=$N&to=garden-tools-$i.com" >"$work/list-$i.txt"
  "$V" project add "p$i" --site "garden-tools-$i.com" --list "$work/list-$i.txt" --every 1h \
    --db "$work/projects.sqlite" >/dev/null
done
start=$(date +%s.%N)
for i in $(seq "$P"); do
  "$V" backlinks "$work/list-$i.txt" --site "garden-tools-$i.com" --details -q -o /dev/null \
    --db "$work/commands.sqlite" "${hosts[@]}"
done
commands=$(echo "$(date +%s.%N) - $start" | bc)
start=$(date +%s.%N)
"$V" monitor -q --db "$work/projects.sqlite" "${hosts[@]}" || echo "monitor exit $?"
monitor=$(echo "$(date +%s.%N) - $start" | bc)
runs=$("$V" history list --db "$work/projects.sqlite" | tail -n +2 | grep -c ',complete' || true)
printf '%d projects of %d links: commands %.2f s, monitor pass %.2f s (%d complete runs), ratio %.3f\n' \
  "$P" "$N" "$commands" "$monitor" "$runs" "$(echo "$monitor / $commands" | bc -l)"
