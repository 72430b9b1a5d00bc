#!/usr/bin/env bash
# Takes the README's screenshots from real runs against veltrane-standin, under Xvfb,
# and stores them in docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh default --target keywords_bench deeplink_screenshots backlinks_screenshot history_windows_tests
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox --disable-background-networking"
mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1280x800x24" build/default/bench/keywords/keywords_bench 5 \
  --screenshot docs/screenshots/main-window.png --charts docs/screenshots/charts-phrase-averages.png
xvfb-run -a -s "-screen 0 1280x800x24" build/default/tools/screenshots/deeplink_screenshots garden-tools-3.com \
  docs/screenshots
xvfb-run -a -s "-screen 0 1280x800x24" build/default/tools/screenshots/backlinks_screenshot docs/screenshots/backlinks.png
# The History window, from its test's runs (a window and a command recording at once).
VELTRANE_SCREENSHOT_DIR=docs/screenshots xvfb-run -a -s "-screen 0 1280x800x24" \
  build/default/tests/cli/history_windows_tests --gtest_filter='*/Sqlite' >/dev/null
ls -l docs/screenshots
