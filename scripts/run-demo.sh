#!/usr/bin/env bash
# Installs, builds and runs the viewer on the bundled demo world. Without a
# display it runs under Xvfb for a fixed number of frames and writes a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_BUILD_DIR:-$root/build}
frames=${VOXMIRE_DEMO_FRAMES:-300}
screenshot=${VOXMIRE_DEMO_SCREENSHOT:-$root/demo-screenshot.png}

"$root/scripts/build.sh"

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
