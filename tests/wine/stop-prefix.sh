#!/bin/sh
# stop-prefix.sh PREFIX
# Stops the wineserver prepare-prefix.sh started for PREFIX, and waits until it has gone.
set -eu
export WINEPREFIX="$1"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
printf 'prefix stopped: %s\n' "$WINEPREFIX"
