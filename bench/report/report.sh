#!/usr/bin/env bash
# Times veltrane report over a year of weekly runs, to HTML and to PDF.
#   bench/report/report.sh [build/default] [weeks=52]
set -euo pipefail
build=${1:-build/default}
weeks=${2:-52}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
out=$("$build/bench/report/report_bench" "$weeks" 10000 200 "$folder")
echo "$out"
db=$(sed -n 's/.*: \(.*\.sqlite\)$/\1/p' <<<"$out")
period=$(sed -n 's/^period: //p' <<<"$out")
for form in html pdf; do
  # shellcheck disable=SC2086
  /usr/bin/time -f "$form: %e s, peak %M KiB" "$build/src/app/veltrane" report --site garden-tools.com $period \
    --db "$db" -o "$folder/report.$form"
  ls -l "$folder/report.$form" | awk '{print "  " $5 " bytes"}'
done
if [[ -n ${KEEP:-} ]]; then cp "$folder"/report.* "$KEEP"/; fi
