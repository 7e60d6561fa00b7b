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
# The tests run beside a throw-away MariaDB server (the custom-block database).
with_db=(env VOXMIRE_BUILD_DIR="$build" "$root/scripts/with-test-database.sh")
if [ -n "${DISPLAY:-}" ]; then
  "${with_db[@]}" ctest --output-on-failure -j2
else
  # -noreset: by default the server resets whenever its last client leaves, and a test that connects
  # during that reset (one engine closing its display and the next opening one) finds no display.
  "${with_db[@]}" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j2
fi
