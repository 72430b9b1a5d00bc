#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer+UndefinedBehaviorSanitizer and with
# ThreadSanitizer, and runs them. Usage: scripts/sanitizers.sh [asan|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
((${#presets[@]})) || presets=(asan tsan)

# Programs that start many threads: the downloads, the stand-in, both workers.
tsan_targets=(web_net_test standin_server_test deeplink_ui_tests keywords_core_test csv_test)
tsan_labels='^(web_net_test|standin_server_test|deeplink_ui_tests|keywords_core_test|csv_test)$'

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
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -L "$tsan_labels"
      ;;
    *) echo "unknown preset: $preset" >&2; exit 2 ;;
  esac
done
