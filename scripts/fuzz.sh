#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer harness for a while on a copy of its seed
# corpus (tests/fuzz/corpus/<harness>/; nothing new is written into the tree).
#   scripts/fuzz.sh [seconds per harness, default 20] [harness...]
# Prints the executions of each harness. Fails when a harness finds a crash, a sanitizer
# report, a broken property or an input that hangs; its input is kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true

scripts/build.sh fuzz
bin=build/fuzz/tests/fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("$@")
if ((${#names[@]} == 0)); then
  for program in "$bin"/fuzz_*; do names+=("$(basename "$program")"); done
fi

failed=()
for name in "${names[@]}"; do
  if [[ ! -x $bin/$name || ! -d tests/fuzz/corpus/$name ]]; then
    echo "$name: no such harness or no corpus in tests/fuzz/corpus/$name" >&2
    failed+=("$name")
    continue
  fi
  cp -r "tests/fuzz/corpus/$name" "$work/$name"
  log=$work/$name.log
  status=ok
  "$bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work/$name" >"$log" 2>&1 || status=FAILED
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  printf '%-24s %-6s %12s executions in %ss\n' "$name" "$status" "${runs:-?}" "$seconds"
  if [[ $status != ok ]]; then
    failed+=("$name")
    grep -E 'property broken|ERROR:|SUMMARY:|Test unit written' "$log" | head -20 >&2 || tail -30 "$log" >&2
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
