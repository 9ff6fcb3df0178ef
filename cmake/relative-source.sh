#!/bin/sh
# relative-source.sh SOURCE_DIR COMPILER ARGUMENTS... -- SOURCE
# Runs clang-cl with the file it compiles, the one after "--", named by its path relative to the build
# folder, which CMake names by its absolute path. In the MSVC ABI, clang hashes that name into the mangled
# names of anonymous namespaces, which reach the PDB: named relatively, they are the same wherever the tree
# is built.
set -eu
source_dir=$1
shift
count=$#
after_separator=false
while [ "$count" -gt 0 ]; do
  argument=$1
  shift
  if $after_separator; then
    case $argument in
      "$source_dir"/*) argument=$(realpath --no-symlinks --relative-to=. -- "$argument") ;;
    esac
  elif [ "$argument" = "--" ]; then
    after_separator=true
  fi
  set -- "$@" "$argument"
  count=$((count - 1))
done
exec "$@"
