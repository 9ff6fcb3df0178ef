#!/bin/sh
# prepare-prefix.sh PREFIX [CLASS_MODULE]
# Makes PREFIX a fresh private Wine prefix. With CLASS_MODULE, registers it there as the module of
# Windows.Foundation.Metadata.ApiInformation, in place of Wine's own. $WINE names the Wine to use ("wine" from
# the path by default), and $WINESERVER its server (by default the wineserver beside $WINE, or on the path).
#
# What the steps print goes to PREFIX.log, shown when a step fails.
#
# Then it starts the prefix's wineserver and Wine's own processes (services, plug and play, ...) for good,
# detached from any test's output (stop-prefix.sh stops them). Otherwise the first program of each run would
# start them, handing them its test's output, so that CTest would wait for a server that lingers after its
# last client; and a program starting just as a server shut down would fail before it ran.
set -eu
wine=${WINE:-wine}
case $wine in
  */*) [ -x "${wine%/*}/wineserver" ] && default_server="${wine%/*}/wineserver" || default_server=wineserver ;;
  *) default_server=wineserver ;;
esac
wineserver=${WINESERVER:-$default_server}
prefix=$1
log="$prefix.log"
rm -rf "$prefix"
mkdir -p "$prefix"
: >"$log"
export WINEPREFIX="$prefix" WINEDEBUG=-all

# Runs one step with its output in $log; a step that fails shows what it printed.
step() {
  if ! "$@" </dev/null >>"$log" 2>&1; then
    printf 'prepare-prefix.sh: failed: %s\n' "$*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

step "$wine" wineboot --init
if [ $# -ge 2 ]; then
  module=$("$wine" winepath -w "$2" 2>>"$log" | tr -d '\r')
  step "$wine" reg add 'HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Foundation.Metadata.ApiInformation' \
    /v DllPath /t REG_SZ /d "$module" /f
  printf 'registered ApiInformation to %s\n' "$module"
fi
step "$wineserver" -w
step "$wineserver" -p
step "$wine" cmd /c exit
printf 'prefix ready: %s\n' "$prefix"
