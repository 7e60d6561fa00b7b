#!/usr/bin/env bash
# Installs, builds and runs every test. Tests that need a display run under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"

# The streaming workers' concurrency tests again, in a second build under ThreadSanitizer.
"$root/scripts/tsan-tests.sh"

# Every reader of outside bytes under libFuzzer, about 30 s per target (build-fuzz/).
"$root/scripts/fuzz.sh" 30

cd "$build"
if [ -n "${DISPLAY:-}" ]; then
  ctest --output-on-failure -j2
else
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2
fi
