#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer+UndefinedBehaviorSanitizer and with
# ThreadSanitizer, and runs them. Usage: scripts/sanitizers.sh [asan|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
((${#presets[@]})) || presets=(asan tsan)

# Every test program that starts a thread: parallel downloads and the service clients' test
# servers, the source tally, the link-check engine, both analyses' workers (the keyword worker
# with a fake and with the real browser) and their hand-offs, the grid's hand-off to the
# user-interface thread, the Settings ranks download, the run recorder's writer thread, the
# windows' runs in the history, and the keywords command's threaded run (the program itself,
# built with the sanitizer, run by the command tests; a report makes it exit 66, which they see).
# Left out: the stand-in's own tests (under ThreadSanitizer the instrumented server is too
# slow for their one-second time-outs, and it is a test server, not the product), the fault
# load tests (they measure the plain build's download deadlines against hostile pages), and
# the tests of the browser window alone (its only threads are Chromium's and the
# loopback server's, neither built with the sanitizer).
tsan_targets=(net_test net_services_test core_test csv_test deeplink_core_tests deeplink_gui_tests
              keywords_core_test keywords_window_test keywords_e2e_test gui_grid_test gui_settings_test
              history_store_tests history_windows_tests cli_e2e_tests rank_tests)
tsan_labels='^(net_services_test|core_test|csv_test|deeplink_core_tests|deeplink_gui_tests|keywords_core_test|'
tsan_labels+='keywords_window_test|keywords_e2e_test|gui_grid_test|gui_settings_test|history_store_tests|'
tsan_labels+='history_windows_tests|rank_tests)$'
tsan_tests='DownloadTest.ParallelCallsAreIndependent|GetPageRank|CommandsEndToEndTest.Keywords'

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
