#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer+UndefinedBehaviorSanitizer and with
# ThreadSanitizer, and runs them. Usage: scripts/sanitizers.sh [asan|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
((${#presets[@]})) || presets=(asan tsan)

# Our threaded code: parallel downloads, the link-check engine, both analyses' workers and
# their hand-offs. The
# stand-in's own tests are left out: under ThreadSanitizer the instrumented server is too
# slow for their one-second time-outs, and it is a test server, not the product.
tsan_targets=(net_test deeplink_core_tests deeplink_gui_tests keywords_core_test csv_test)
tsan_labels='^(deeplink_core_tests|deeplink_gui_tests|keywords_core_test|csv_test)$'
tsan_tests='DownloadTest.ParallelCallsAreIndependent|GetPageRank'

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox --disable-background-networking"
for preset in "${presets[@]}"; do
  case $preset in
    asan)
      scripts/build.sh asan
      ctest --preset asan
      ;;
    tsan)
      scripts/build.sh tsan --target "${tsan_targets[@]}"
      TSAN_OPTIONS="second_deadlock_stack=1" ctest --preset tsan -L "$tsan_labels"
      TSAN_OPTIONS="second_deadlock_stack=1" ctest --preset tsan -R "$tsan_tests"
      ;;
    *) echo "unknown preset: $preset" >&2; exit 2 ;;
  esac
done
