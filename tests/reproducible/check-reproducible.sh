#!/usr/bin/env bash
# check-reproducible.sh SOURCE_DIR TOOLCHAIN_FILE IMPORT_LIBRARY [CMAKE_ARGUMENT...]
# Builds the Windows DLL of one flavour twice from the same sources, in two temporary folders at different
# paths (and depths), by two builders as unlike as ordinary machines are, and compares the bytes of what
# ships: the staged PlatformHelpers.dll and PlatformHelpers.pdb, the import library (IMPORT_LIBRARY, relative
# to the build folder), every file of the release archive's tree (its bill of materials among them) and the
# archive itself, and every file of the flavour's symbol store (release/PlatformHelpers-<version>-symbols/)
# with the symbol archive scripts/release.sh would make of it.
#   the first builder:  no LIBRARY_PATH, CPATH, CPLUS_INCLUDE_PATH or TMPDIR; TZ=UTC, LC_ALL=C, umask 022
#   the second builder: a day later by the clock (faketime); an existing folder (with a file in it) first in
#                       each of LIBRARY_PATH, CPATH and CPLUS_INCLUDE_PATH, and TMPDIR another one; a time
#                       zone 13 h 45 min east of UTC; LC_ALL=de_DE.UTF-8 (made with localedef, where the
#                       machine has the locale sources; else C.UTF-8); umask 077, for its copy of the
#                       sources too
# The CMAKE_ARGUMENTs go to both configurations. Exits with 1 and names what differs.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
toolchain=$2
import_library=$3
shift 3
cmake_arguments=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/platformhelpers-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sources as a clone has them: what git tracks, and what it would (not what it ignores), in a repository
# whose one commit has the time of the sources' (the archive's time stamp is the commit's).
commit_time=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
copy_sources() {
  mkdir -p "$1"
  if [ -n "$commit_time" ]; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$1")
    git -C "$1" init -q
    git -C "$1" add -A
    GIT_AUTHOR_DATE="@$commit_time" GIT_COMMITTER_DATE="@$commit_time" \
      git -C "$1" -c user.name=check -c user.email=check@localhost commit -q -m "the sources"
  else
    (cd "$source_dir" && find . -path ./build -prune -o -type f -print0 | xargs -0 cp --parents -t "$1")
  fi
}

build() { # FOLDER [COMMAND...]: configures and builds what ships in FOLDER/build, run by the COMMAND given
  local folder=$1
  shift
  "$@" cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$folder/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DPLATFORMHELPERS_BUILD_BENCHMARKS=OFF \
    ${cmake_arguments[@]+"${cmake_arguments[@]}"} >"$folder.log" 2>&1
  "$@" cmake --build "$folder/build" --target release-archive >>"$folder.log" 2>&1
  # The symbol archive scripts/release.sh makes of the flavours' stores, here of this flavour's alone.
  local store
  for store in "$folder"/build/release/PlatformHelpers-*-symbols; do
    "$@" python3 "$folder/cmake/symbol_store.py" merge "$store.zip" "$folder" "$store" >>"$folder.log" 2>&1
  done
}

first="$work/a/PlatformHelpers"
second="$work/bb/elsewhere/checkout"
# Neither has SOURCE_DATE_EPOCH, as a release has it not: no tool of the build may need it. Neither signs:
# the unsigned release is what is reproducible (a signed one is, once its signatures are removed).
unsigned=()
for variable in "${!PLATFORMHELPERS_SIGN_@}"; do unsigned+=(-u "$variable"); done
plain=(env -u SOURCE_DATE_EPOCH ${unsigned[@]+"${unsigned[@]}"} -u LIBRARY_PATH -u CPATH -u CPLUS_INCLUDE_PATH -u TMPDIR
       TZ=UTC LC_ALL=C)

other="$work/other-builder"
mkdir -p "$other/lib" "$other/include" "$other/tmp" "$other/locale"
echo 'INPUT(-lm)' >"$other/lib/libunrelated.so"
echo '#error not a header of the build' >"$other/include/unrelated.h"
locale=C.UTF-8
if [ -d /usr/share/i18n/locales ] && localedef -i de_DE -f UTF-8 "$other/locale/de_DE.UTF-8" >/dev/null 2>&1; then
  locale=de_DE.UTF-8
fi
unlike=(env -u SOURCE_DATE_EPOCH ${unsigned[@]+"${unsigned[@]}"} "LIBRARY_PATH=$other/lib${LIBRARY_PATH:+:$LIBRARY_PATH}" "CPATH=$other/include${CPATH:+:$CPATH}"
        "CPLUS_INCLUDE_PATH=$other/include${CPLUS_INCLUDE_PATH:+:$CPLUS_INCLUDE_PATH}" "TMPDIR=$other/tmp"
        TZ=XST-13:45 "LOCPATH=$other/locale" "LC_ALL=$locale" faketime -f "+1d")
echo "the second builder: LIBRARY_PATH, CPATH, CPLUS_INCLUDE_PATH and TMPDIR in $other, TZ=XST-13:45," \
     "LC_ALL=$locale, umask 077, a day later"

(umask 022 && copy_sources "$first" && build "$first" "${plain[@]}") &
first_build=$!
(umask 077 && copy_sources "$second" && build "$second" "${unlike[@]}") &
second_build=$!
status=0
wait "$first_build" || { echo "the first build failed:"; tail -20 "$first.log"; status=1; }
wait "$second_build" || { echo "the second build failed:"; tail -20 "$second.log"; status=1; }
[ "$status" -eq 0 ] || exit 1

differ=0
shipped=$(cd "$first/build" && ls -d stage/PlatformHelpers.dll stage/PlatformHelpers.pdb "$import_library" release/PlatformHelpers-*.zip &&
          find release -mindepth 2 -type f | LC_ALL=C sort)
while IFS= read -r file; do
  if [ ! -e "$second/build/$file" ]; then
    echo "MISSING:   $file (the second build has none)"
    differ=1
  elif cmp -s "$first/build/$file" "$second/build/$file"; then
    echo "identical: $file $(sha256sum < "$first/build/$file" | cut -c1-64)"
  else
    echo "DIFFERS:   $file (first difference: $(cmp "$first/build/$file" "$second/build/$file" | sed 's/.*differ: //'))"
    differ=1
  fi
done <<<"$shipped"
exit "$differ"
