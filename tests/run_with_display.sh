#!/bin/sh
# Runs a program that needs an X server: on the current display when there is
# one, else on a private virtual screen of 1280 x 1024 x 24. The server picks a
# free display number itself (-displayfd), so many of these can start at once.
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -gt 200 ]; then
    echo "run_with_display: the virtual screen did not start" >&2
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$dir/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
