#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a fixed time, starting from
# its seed corpus in fuzz/corpus/<target>/. Fails on any finding (crash,
# sanitizer report, leak, timeout, running out of memory).
#   scripts/fuzz.sh [seconds per target, default 30] [target...]
#   scripts/fuzz.sh --build-only
# Findings land in $VOXMIRE_FUZZ_DIR/findings/ (default build-fuzz/findings).
# Longer runs: scripts/fuzz-long.sh runs the targets side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-30}
shift || true

if [ -z "${VOXMIRE_FUZZ_NO_BUILD:-}" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  fi
  cmake --build "$build" -j2 >/dev/null
fi
[ "$seconds" != "--build-only" ] || exit 0

targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/fuzz-targets.txt"

mkdir -p "$build/findings" "$build/logs"
failed=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/logs/$target.log"
  if "$build/$target" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      >"$log" 2>&1; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz: $target: no finding in ${seconds}s (${execs:-?} executions)"
  else
    echo "fuzz: $target: FINDING, see $log and $build/findings/" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit $failed
