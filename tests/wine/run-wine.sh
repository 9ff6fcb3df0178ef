#!/bin/sh
# run-wine.sh DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine in a private prefix: $WINEPREFIX when the test sets one, the build's own
# DEFAULT_PREFIX otherwise; never the user's ~/.wine. Wine's heap checking is on unless WINEDEBUG says
# otherwise: freed blocks are filled, so a use after free fails at once rather than now and then.
set -eu
default_prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$default_prefix}"
export WINEDEBUG="${WINEDEBUG:--all,warn+heap}"
mkdir -p "$WINEPREFIX"
exec wine "$@"
