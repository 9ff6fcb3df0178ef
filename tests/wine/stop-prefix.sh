#!/bin/sh
# stop-prefix.sh PREFIX
# Stops the wineserver prepare-prefix.sh started for PREFIX, and waits until it has gone. $WINE and
# $WINESERVER as prepare-prefix.sh takes them.
set -eu
wine=${WINE:-wine}
case $wine in
  */*) [ -x "${wine%/*}/wineserver" ] && default_server="${wine%/*}/wineserver" || default_server=wineserver ;;
  *) default_server=wineserver ;;
esac
wineserver=${WINESERVER:-$default_server}
export WINEPREFIX="$1"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
printf 'prefix stopped: %s\n' "$WINEPREFIX"
