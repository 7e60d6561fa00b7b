#!/usr/bin/env bash
# Runs every fuzz target for a long time, a few side by side, and prints the
# executions of each. Fails when any target had a finding.
#   scripts/fuzz-long.sh [seconds per target, default 600] [targets at once, default 2]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-600}
parallel=${2:-2}

"$root/scripts/fuzz.sh" --build-only
mapfile -t targets < "$build/fuzz-targets.txt"
mkdir -p "$build/long"
for target in "${targets[@]}"; do
  VOXMIRE_FUZZ_NO_BUILD=1 "$root/scripts/fuzz.sh" "$seconds" "$target" >"$build/long/$target.out" 2>&1 &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait || true
cat "$build"/long/*.out
! grep -q FINDING "$build"/long/*.out
