#!/bin/sh
# Runs a program that needs an X server: on the current display when there is
# one, else on a private virtual screen.
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
