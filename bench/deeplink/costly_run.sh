#!/usr/bin/env bash
# A backlinks run with details over 40 ordinary pages, then over the same list plus the
# costly pages of costly_pages_bench (16 MiB each), served by a local web server.
#   bench/deeplink/costly_run.sh   (after scripts/build.sh default)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/default
dir=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$dir"' EXIT
"$bin/bench/deeplink/costly_pages_bench" --write "$dir"
for i in $(seq 1 40); do
  printf '<html><body><p>Page %s</p><a href="http://site.localhost/">site</a></body></html>' "$i" > "$dir/ok$i.html"
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$dir" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
sleep 1
ordinary=$dir/ordinary.txt costly=$dir/costly.txt
for i in $(seq 1 40); do echo "http://127.0.0.1:$port/ok$i.html"; done > "$ordinary"
cp "$ordinary" "$costly"
for f in "$dir"/[0-9]*.html; do echo "http://127.0.0.1:$port/$(basename "$f")"; done >> "$costly"
for list in "$ordinary" "$costly"; do
  echo "== $(basename "$list"): $(wc -l < "$list") pages"
  /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak RSS %M KiB" \
    "$bin/src/app/veltrane" backlinks "$list" --site http://site.localhost --details --each-page -q -o "$dir/out.csv"
  cut -d, -f2 "$dir/out.csv" | sort | uniq -c
done
