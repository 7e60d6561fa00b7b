#!/usr/bin/env bash
# Builds the streaming tests with ThreadSanitizer in build-tsan (or
# $VOXMIRE_TSAN_BUILD_DIR) and runs the concurrency tests there. Any report
# from ThreadSanitizer fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${VOXMIRE_JOBS:-2}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXMIRE_BUILD_GUI=OFF -DVOXMIRE_TSAN=ON \
  -DVOXMIRE_BUILD_BENCH=OFF
cmake --build "$build" -j"$jobs" --target streaming_tests

cd "$build"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
ctest --output-on-failure -R '^StreamingConcurrency\.'
