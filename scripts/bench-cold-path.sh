#!/usr/bin/env bash
# The cold path of both Windows flavours under Wine, in one run (bench/cold_path.py): builds the two
# presets' hosts and DLLs where they are not built yet, then runs ROUNDS interleaved rounds (default 41).
#   bash scripts/bench-cold-path.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in windows-gnu windows-msvc; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target platformhelpers-cold-path cold-path-trivial standin >/dev/null
done
exec python3 bench/cold_path.py build/windows-gnu build/windows-msvc "${1:-41}"
