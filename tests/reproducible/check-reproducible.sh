#!/usr/bin/env bash
# check-reproducible.sh SOURCE_DIR TOOLCHAIN_FILE IMPORT_LIBRARY [CMAKE_ARGUMENT...]
# Builds the Windows DLL of one flavour twice from the same sources, in two temporary folders at different
# paths (and depths), the second a day later by the clock (faketime), and compares the bytes of what ships:
# the staged PlatformHelpers.dll and PlatformHelpers.pdb, the import library (IMPORT_LIBRARY, relative to the
# build folder) and the release archive. The CMAKE_ARGUMENTs go to both configurations. Exits with 1 and names
# what differs.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
toolchain=$2
import_library=$3
shift 3
cmake_arguments=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/platformhelpers-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sources as a clone has them: what git tracks, and what it would (not what it ignores).
copy_sources() {
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$1")
  else
    (cd "$source_dir" && find . -path ./build -prune -o -type f -print0 | xargs -0 cp --parents -t "$1")
  fi
}

# The archive's one time stamp is the commit's, as in a clone.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH

build() { # FOLDER [CLOCK...]: configures and builds what ships in FOLDER/build, under the given clock
  local folder=$1
  shift
  "$@" cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$folder/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DPLATFORMHELPERS_BUILD_BENCHMARKS=OFF \
    ${cmake_arguments[@]+"${cmake_arguments[@]}"} >"$folder.log" 2>&1
  "$@" cmake --build "$folder/build" --target release-archive >>"$folder.log" 2>&1
}

first="$work/a/PlatformHelpers"
second="$work/bb/elsewhere/checkout"
copy_sources "$first"
copy_sources "$second"
build "$first" &
first_build=$!
build "$second" faketime -f "+1d" &
second_build=$!
status=0
wait "$first_build" || { echo "the first build failed:"; tail -20 "$first.log"; status=1; }
wait "$second_build" || { echo "the second build failed:"; tail -20 "$second.log"; status=1; }
[ "$status" -eq 0 ] || exit 1

differ=0
for file in stage/PlatformHelpers.dll stage/PlatformHelpers.pdb "$import_library" release/PlatformHelpers-*.zip; do
  a=$(cd "$first/build" && ls $file)
  if cmp -s "$first/build/$a" "$second/build/$a"; then
    echo "identical: $a $(sha256sum < "$first/build/$a" | cut -c1-64)"
  else
    echo "DIFFERS:   $a (first difference: $(cmp "$first/build/$a" "$second/build/$a" | sed 's/.*differ: //'))"
    differ=1
  fi
done
exit "$differ"
