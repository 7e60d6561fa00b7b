#!/usr/bin/env bash
# Installs, builds and runs the viewer on the bundled demo world. Without a
# display it runs under Xvfb for a fixed number of frames and writes a screenshot
# (software rendering without a GPU is slow: a few frames a second).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_BUILD_DIR:-$root/build}
frames=${VOXMIRE_DEMO_FRAMES:-300}
screenshot=${VOXMIRE_DEMO_SCREENSHOT:-$root/demo-screenshot.png}

# Only what the demo needs: the program, its resources and the demo world
# (the tests and benchmarks are built by scripts/test.sh).
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target voxmire voxmire_resources voxmire_demo_world

bin="$build/bin"
cd "$bin"
# A first run points the viewer at the demo world; later runs keep the user's choice.
if [ ! -s prefs.ini ]; then
  printf '\xef\xbb\xbf\r\nSaveDir = %s/demo-world/\r\nLastWorld = My Great World\r\n' "$bin" > prefs.ini
fi

if [ -n "${DISPLAY:-}" ]; then
  exec ./voxmire "$@"
fi
xvfb-run -a -s "-screen 0 1280x1024x24" ./voxmire --frames "$frames" --screenshot "$screenshot" "$@"
echo "screenshot written to $screenshot"
