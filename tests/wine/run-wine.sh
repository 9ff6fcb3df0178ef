#!/bin/sh
# run-wine.sh WINE DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine (WINE: "wine" from the path, or a launcher such as the ARM64 set-up's) in
# a private prefix: $WINEPREFIX when the test sets one, the build's own DEFAULT_PREFIX otherwise; never the
# user's ~/.wine. Wine's heap checking is on unless WINEDEBUG says otherwise: freed blocks are filled, so a
# use after free fails at once rather than now and then.
set -eu
wine=$1
default_prefix=$2
shift 2
export WINEPREFIX="${WINEPREFIX:-$default_prefix}"
export WINEDEBUG="${WINEDEBUG:--all,warn+heap}"
mkdir -p "$WINEPREFIX"
exec "$wine" "$@"
