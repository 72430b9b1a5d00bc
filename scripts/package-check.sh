#!/usr/bin/env bash
# Builds the .deb and proves it on a clean Debian 12: installed by apt with
# --no-install-recommends into a fresh chroot of Debian's packages only, it checks a backlink
# export against the installed veltrane-standin (headless), runs a keyword run through the
# hidden browser (offscreen), lists the history and prints its help. Fails on the first step
# that does not hold.
#   scripts/package-check.sh [--recommends]   (as root: chroot and mounts)
# --recommends installs the package with apt's recommends instead, from the mirror.
# The chroot, with the package's dependencies in it, is kept as a tarball under
# build/package-check/, named after the dependency list, so later runs only unpack it.
# VELTRANE_DEBIAN_MIRROR and VELTRANE_DEBIAN_SECURITY choose the mirrors.
set -euo pipefail
cd "$(dirname "$0")/.."

recommends=no
case "${1:-}" in
  "") ;;
  --recommends) recommends=yes ;;
  *) echo "usage: scripts/package-check.sh [--recommends]" >&2; exit 2 ;;
esac

started=$SECONDS
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }
step() { echo "== [$((SECONDS - started)) s] $*"; }

[[ $(id -u) -eq 0 ]] || fail "run it as root: it builds a chroot and mounts /proc and /dev in it"

suite=bookworm
mirror=${VELTRANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${VELTRANE_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
work=$PWD/build/package-check
mkdir -p "$work"

step "tools"
tools=(mmdebstrap dpkg-dev binutils man-db)
missing=()
for p in "${tools[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

step "build and package"
scripts/build.sh default
cpack_log=$work/cpack.log
(cd build/default && cpack -G DEB) >"$cpack_log" 2>&1 || { cat "$cpack_log" >&2; fail "cpack"; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$cpack_log")
[[ -f "$deb" ]] || { cat "$cpack_log" >&2; fail "cpack named no .deb"; }
echo "$deb: $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"

step "package contents"
depends=$(dpkg-deb -f "$deb" Depends)
recommended=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommended"
[[ ", $depends," == *", libqt6sql6-sqlite"[\ ,]* ]] || fail "Depends lacks libqt6sql6-sqlite"
[[ ", $recommended," == *", libqt6sql6-psql"[\ ,]* ]] || fail "Recommends lacks libqt6sql6-psql"
contents=$work/contents
rm -rf "$contents"
dpkg-deb -x "$deb" "$contents"
for program in usr/bin/veltrane usr/bin/veltrane-standin usr/libexec/veltrane/veltrane-windows; do
  [[ -x "$contents/$program" ]] || fail "the package has no $program"
  if readelf -S "$contents/$program" | grep -Eq '\.(symtab|debug_info)\b'; then
    fail "$program is not stripped"
  fi
  echo "$program: $(stat -c %s "$contents/$program") bytes, stripped"
done
man_page=$contents/usr/share/man/man1/veltrane.1.gz
[[ -f "$man_page" ]] || fail "the package has no man page"
gzip -t "$man_page" || fail "the man page is no gzip file"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[[ -z "$man_warnings" ]] || fail "the man page has troff warnings: $man_warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q 'veltrane backlinks' ||
  fail "the man page does not render"

# Package names of Depends, without versions and alternatives: the chroot's package set.
dependency_names=$(echo "$depends" | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep . | sort -u |
  paste -sd,)
key=$(printf '%s\n' "$suite" "$mirror" "$security" "$depends" | sha256sum | cut -c1-16)
tarball=$work/chroot-$key.tar
# A week old, it is made anew, so the chroot stays close to what a fresh install gets.
if [[ -f "$tarball" && -z $(find "$tarball" -mtime +7) ]]; then
  step "chroot: $tarball (cached)"
else
  step "chroot: mmdebstrap $suite with the package's dependencies (no recommends)"
  rm -rf "$work"/chroot-*.tar "$work"/partial.tar
  # The name's ending tells mmdebstrap to write a tarball.
  mmdebstrap --quiet --mode=root --variant=apt --include="$dependency_names" "$suite" "$work/partial.tar" \
    "deb $mirror $suite main" "deb $mirror $suite-updates main" "deb $security $suite-security main" ||
    fail "mmdebstrap"
  mv "$work/partial.tar" "$tarball"
fi

root=$work/root
# A failed run leaves its chroot for a look; never remove one with /dev still mounted in it.
if [[ -d "$root" ]]; then
  if mountpoint -q "$root/proc" || mountpoint -q "$root/dev"; then fail "$root still has mounts"; fi
  rm -rf "$root"
fi
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
cp "$deb" "$root/tmp/veltrane.deb"
[[ $recommends == no ]] || cp /etc/resolv.conf "$root/etc/resolv.conf"

# Runs inside the chroot, as root, with /proc and /dev mounted.
cat >"$root/tmp/check-installed.sh" <<'INSIDE'
set -euo pipefail
fail() { echo "package-check: FAILED in the chroot: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 HOME=/root QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME=/tmp/check/data XDG_CONFIG_HOME=/tmp/check/config XDG_RUNTIME_DIR=/tmp/check/run
mkdir -p /tmp/check/run && chmod 700 /tmp/check/run && cd /tmp/check

echo "-- apt-get install ($1)"
if [[ $1 == recommends ]]; then
  apt-get update -qq
  apt-get install -y -qq --install-recommends /tmp/veltrane.deb
  [[ $(dpkg-query -W -f='${Status}' libqt6sql6-psql 2>/dev/null || true) == "install ok installed" ]] ||
    fail "the recommends did not bring libqt6sql6-psql"
else
  apt-get install -y -qq --no-install-recommends /tmp/veltrane.deb
  if [[ $(dpkg-query -W -f='${Status}' libqt6sql6-psql 2>/dev/null || true) == "install ok installed" ]]; then
    fail "libqt6sql6-psql is installed without recommends"
  fi
fi

echo "-- libraries of the programs and of the Qt plugins they load"
plugins=/usr/lib/x86_64-linux-gnu/qt6/plugins
for file in /usr/bin/veltrane /usr/bin/veltrane-standin /usr/libexec/veltrane/veltrane-windows \
  $plugins/platforms/libqoffscreen.so $plugins/platforms/libqxcb.so $plugins/sqldrivers/libqsqlite.so \
  $plugins/iconengines/libqsvgicon.so $plugins/imageformats/libqsvg.so \
  $([[ $1 == recommends ]] && echo $plugins/sqldrivers/libqsqlpsql.so); do
  [[ -f $file ]] || fail "$file is not installed"
  if ldd "$file" | grep 'not found'; then fail "$file misses libraries"; fi
done

echo "-- veltrane --help"
veltrane --help >help.txt || fail "veltrane --help exited $?"
grep -q '^Usage: veltrane' help.txt || fail "veltrane --help printed no usage"
veltrane --version

echo "-- veltrane-standin"
veltrane-standin --port 0 >standin.out 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^listening on' standin.out && break
  kill -0 $standin 2>/dev/null || { cat standin.out >&2; fail "veltrane-standin ended"; }
  sleep 0.1
done
address=$(sed -n '1s|^listening on http://||p' standin.out)
[[ $address == 127.0.0.1:* ]] || { cat standin.out >&2; fail "veltrane-standin said no address"; }
echo "listening on $address"

# The image has no curl: bash speaks the one GET.
exec 3<>"/dev/tcp/127.0.0.1/${address#*:}"
printf 'GET /backlinks/ahrefs.csv?p=garden-tools-3.com HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' \
  "$address" >&3
cat <&3 >answer.txt
exec 3<&-
head -1 answer.txt | grep -q ' 200 ' || fail "the stand-in did not serve the export: $(head -1 answer.txt)"
sed '1,/^\r$/d' answer.txt >ahrefs.csv
exported=$(($(wc -l <ahrefs.csv) - 1))
((exported >= 10)) || fail "the export lists $exported pages"

echo "-- veltrane backlinks ($exported pages)"
veltrane backlinks ahrefs.csv --details --pagerank-host "$address" -q -o checked.csv ||
  fail "veltrane backlinks exited $?"
rows=$(($(wc -l <checked.csv) - 1))
found=$(grep -c ',OK,' checked.csv || true)
echo "$rows rows, $found OK"
head -1 checked.csv | grep -q '^URL,Status,Link Text,PageRank,HTTP Status,' || fail "checked.csv has no table header"
((rows >= 10 && found >= 10)) || fail "the backlinks run checked $rows rows, $found of them OK"

echo "-- veltrane keywords (hidden browser, offscreen)"
printf 'garden tools\n' >phrases.txt
veltrane keywords phrases.txt --search-host "$address" --link-index-host "$address" --pagerank-host "$address" \
  -q -o keywords.csv || fail "veltrane keywords exited $?"
results=$(grep -Ec '^[0-9]+,' keywords.csv || true)
echo "$results results"
((results >= 1)) || { cat keywords.csv >&2; fail "the keyword run found no results"; }

echo "-- veltrane history list"
veltrane history list >history.csv || fail "veltrane history list exited $?"
tr -d '\r' <history.csv >history.txt
cat history.txt
grep -Eq "^[0-9]+,backlinks,[^,]+,[^,]+,garden-tools-3\.com,$rows,complete$" history.txt ||
  fail "history list does not show the backlinks run"
grep -Eq '^[0-9]+,keywords,.*,complete$' history.txt || fail "history list does not show the keyword run"
INSIDE

step "install and run in the chroot"
mode=$([[ $recommends == yes ]] && echo recommends || echo no-recommends)
# A mount and process namespace of its own: the mounts and every process started in the
# chroot end with it.
unshare --mount --pid --fork --kill-child -- bash -euc '
  root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t sysfs sysfs "$root/sys"
  exec chroot "$root" bash /tmp/check-installed.sh "$2"
' unshare "$root" "$mode" || fail "the installed package (see above)"

rm -rf "$root" "$contents"
step "the package installs and runs ($mode)"
