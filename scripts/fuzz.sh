#!/usr/bin/env bash
# Fuzzes what the platform can hand back for as long as asked: the libFuzzer target of tests/fuzz, built by
# the linux-fuzz preset, from the kept corpus (tests/fuzz/corpus), in one process with a random seed.
#
#   bash scripts/fuzz.sh [SECONDS] [--merge]
#
# SECONDS: how long (default 600). What it finds new is kept in build/linux-fuzz/fuzz/long/corpus; an input
# that fails is left in build/linux-fuzz/fuzz/long/artifacts (replay one with the fuzzer and that file).
# --merge: afterwards, the kept corpus is minimised again with what was found (libFuzzer's -merge=1, counting
# each edge once however often it is taken, which keeps the corpus small): the smallest set of inputs that
# covers what both cover, written back to tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
merge=0
for argument in "$@"; do
  case "$argument" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) echo "usage: bash scripts/fuzz.sh [SECONDS] [--merge]" >&2; exit 2 ;;
    *) seconds="$argument" ;;
  esac
done

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
fuzzer=build/linux-fuzz/tests/fuzz/platformhelpers_fuzzer
work=build/linux-fuzz/fuzz/long
mkdir -p "$work/corpus" "$work/artifacts"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" tests/fuzz/corpus

if ((merge)); then
  merged="$work/merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$fuzzer" -merge=1 -use_counters=0 -timeout=20 "$merged" tests/fuzz/corpus "$work/corpus"
  rm -f tests/fuzz/corpus/*
  cp "$merged"/* tests/fuzz/corpus/
  echo "tests/fuzz/corpus: $(find tests/fuzz/corpus -type f | wc -l) inputs, $(du -sh tests/fuzz/corpus | cut -f1)"
fi
