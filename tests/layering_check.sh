#!/usr/bin/env bash
# Dependencies point one way: Qt and OS window headers only in src/platform,
# OGRE only in the engine adapter, and world/ uses nothing above it but the
# platform's OS services; edit/ runs without a window or an engine (voxmire-tool uses it).
set -u
src=${1:?usage: layering_check.sh SRC_DIR}
failed=0

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    failed=1
  fi
}

report "Qt headers outside src/platform" \
  "$(grep -rnE '#include <Q[A-Za-z]*>' "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")"
report "OGRE headers outside the engine adapter" \
  "$(grep -rnE '#include [<"](Ogre|OGRE)' "$src" --include='*.h' --include='*.cpp' | grep -vE "^$src/render/engine_[a-z_]+\.(cpp|h):")"
report "GL headers outside the engine adapter and src/platform" \
  "$(grep -rnE '#include <(GL|KHR)/' "$src" --include='*.h' --include='*.cpp' | grep -vE "^$src/(render/engine_[a-z_]+\.(cpp|h)|platform/[a-z_]+\.(cpp|h)):")"
report "world/ including what lies above it" \
  "$(grep -rnE '#include "(render|shell|edit|customblocks)/' "$src/world")"
report "world/ including the window layer" \
  "$(grep -rnE '#include "platform/(main_window|dialogs|painter|image_io)\.h"' "$src/world")"
report "edit/ including the shell, the engine or the window layer" \
  "$(grep -rnE '#include "(shell|render/engine|customblocks)/?|#include "platform/(main_window|dialogs|painter|image_io)\.h"' "$src/edit")"
report "render/ including the shell" \
  "$(grep -rnE '#include "shell/' "$src/render")"
report "render/ or platform/ including custom blocks" \
  "$(grep -rnE '#include "customblocks/' "$src/render" "$src/platform")"
report "customblocks/ including the shell or editing" \
  "$(grep -rnE '#include "(shell|edit)/' "$src/customblocks")"

if [ "$failed" -eq 0 ]; then echo "layering: every include points down"; fi
exit "$failed"
