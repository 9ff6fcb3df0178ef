#!/bin/sh
# prepare-prefix.sh PREFIX [CLASS_MODULE]
# Makes PREFIX a fresh private Wine prefix. With CLASS_MODULE, registers it there as the module of
# Windows.Foundation.Metadata.ApiInformation, in place of Wine's own.
set -eu
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine wineboot --init >/dev/null 2>&1
if [ $# -ge 2 ]; then
  module=$(wine winepath -w "$2" 2>/dev/null | tr -d '\r')
  wine reg add 'HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Foundation.Metadata.ApiInformation' \
    /v DllPath /t REG_SZ /d "$module" /f >/dev/null
  printf 'registered ApiInformation to %s\n' "$module"
fi
wineserver -w
printf 'prefix ready: %s\n' "$prefix"
