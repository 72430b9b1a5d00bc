#!/usr/bin/env bash
# Writes a sample client report from runs against veltrane-standin, and pictures of it: the HTML
# at phone and desktop widths (headless Chromium) and every PDF page (pdftoppm). The README's
# pictures under docs/screenshots come from here.
#   scripts/report-pictures.sh [BUILD_DIR] [OUT_DIR]
# Needs chromium-headless-shell (or chromium) and poppler-utils; scripts/deps.sh --docs installs them.
# A project as a user would keep it, run three times with linking pages changed and the search
# results moved between runs. The runs are real; only their start times are moved back a week
# apart afterwards, so that the charts over time have a time axis to show.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/default}
out=${2:-build/report-pictures}
veltrane=$bin/src/app/veltrane
standin=$bin/src/standin/veltrane-standin
chromium=$(command -v chromium-headless-shell || command -v chromium || true)
[[ -n "$chromium" ]] || { echo "no chromium-headless-shell or chromium on the PATH" >&2; exit 1; }
command -v pdftoppm >/dev/null || { echo "pdftoppm (poppler-utils) is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-pictures.XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$out"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
db=$work/history.sqlite

start_standin() { # seed; prints the address
  local log=$work/standin-$1.log
  "$standin" --port 0 --seed "$1" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    if grep -q '^listening on http://' "$log"; then sed -n 's|^listening on http://||p' "$log" | head -n 1; return; fi
    sleep 0.1
  done
  echo "veltrane-standin did not start" >&2
  exit 1
}

links=$(start_standin 1)
site=garden-tools.localhost
curl -fsS -o "$work/links.txt" "http://$links/backlinks/plain.txt?p=$site"
printf '%s\n' "garden tools" "garden tools online" "garden shears" "pruning saw" >"$work/phrases.txt"
export VELTRANE_SERPAPI_KEY=veltrane-demo-key VELTRANE_LINK_INDEX_HOST=$links VELTRANE_PAGERANK_HOST=$links
"$veltrane" project add "Garden Tools" --site "http://$site/" --list "$work/links.txt" --phrases "$work/phrases.txt" \
  --domain "$site" --competitor garden-tools-online.localhost --competitor garden-tools-life.localhost \
  --market us:en --depth 30 --search serpapi --each-page --db "$db"

run() { # the stand-in serving the searches
  "$veltrane" project run "Garden Tools" --serpapi-url "http://$1" --db "$db" -q || [[ $? -eq 3 ]]
}
change() { curl -fsS "http://$links/standin/change?page=$(jq -rn --arg u "$1" '$u|@uri')&to=$2" >/dev/null; }

mapfile -t pages < <(grep -i '^http://' "$work/links.txt")
run "$links"
change "${pages[0]}" nolink
change "${pages[1]}" nofollow
run "$(start_standin 2)"
change "${pages[2]}" notfound
change "${pages[0]}" restore
run "$(start_standin 3)"

# A week between runs of each kind, the last one as it ran.
sqlite3 "$db" "UPDATE history_runs SET
  started = strftime('%Y-%m-%dT%H:%M:%fZ', started, '-' || (7 * (SELECT COUNT(*) FROM history_runs r
    WHERE r.kind = history_runs.kind AND r.id > history_runs.id)) || ' days'),
  finished = strftime('%Y-%m-%dT%H:%M:%fZ', finished, '-' || (7 * (SELECT COUNT(*) FROM history_runs r
    WHERE r.kind = history_runs.kind AND r.id > history_runs.id)) || ' days');"

for format in html pdf; do
  "$veltrane" report --project "Garden Tools" --db "$db" --title "Garden Tools: monthly report" -o "$out/report.$format"
done

shot() { # width height file
  "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size="$1,$2" \
    --screenshot="$3" "file://$(realpath "$out/report.html")" >/dev/null 2>&1
}
shot 390 2400 "$out/report-phone.png"
shot 1280 2000 "$out/report-desktop.png"
pdftoppm -r 60 -png "$out/report.pdf" "$out/report-pdf"
ls -1 "$out"
