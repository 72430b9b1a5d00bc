#!/usr/bin/env bash
# Installs the Debian packages Veltrane needs to build, test and run, if any are missing.
#   --docs  also what scripts/report-pictures.sh needs (headless Chromium, sqlite3)
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache git
  googletest libgtest-dev libbenchmark-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev curl
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-tools-dev
  xvfb xauth imagemagick
  fonts-dejavu-core fonts-liberation2
  python3 jq python3-aiosmtpd openssl dbus-daemon python3-dbus python3-gi
  libgumbo-dev libpsl-dev nlohmann-json3-dev zlib1g-dev
  qt6-charts-dev qt6-svg-dev qtkeychain-qt6-dev gnome-keyring dbus-x11
  clang libclang-rt-14-dev
  linkchecker hyperfine
  libqt6sql6-sqlite libqt6sql6-psql postgresql libpq-dev
  poppler-utils
)
[[ "${1:-}" == --docs ]] && packages+=(chromium-headless-shell sqlite3)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
