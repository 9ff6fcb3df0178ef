#!/bin/bash
# setup-arm64.sh FOLDER
#
# Sets up, in FOLDER, what ARM64 builds of the project need on a Debian 12 (amd64) machine:
#   sysroot/include, sysroot/lib  an aarch64-w64-mingw32 sysroot built from Debian's mingw-w64 source with
#                                 clang-16: headers (used through /imsvc in MSVC mode) and ARM64 import
#                                 libraries (libkernel32.a, libucrt.a with the api-ms-win-crt sets, ...)
#   sysroot/include/c++/v1,       a GNU-ABI C++ runtime for aarch64-w64-mingw32 built from Debian's
#   sysroot/lib, sysroot/bin      llvm-toolchain-16 source: libc++ (with libc++abi inside) and libunwind as
#                                 DLLs with import libraries; threads through the Win32 API
#   sysroot/share/licenses/       the licences of both: for mingw-w64 also Debian's copyright file of its
#                                 source package and that package's name and version (debian-source)
#   clang-resource/               a clang resource folder for that target: clang's own headers (a link) and
#                                 the compiler-rt builtins archive
#   root/                         Debian 13's arm64 Wine, extracted (not installed) with its libraries
#   qemu/qemu-aarch64-static      Debian 12's qemu user emulator, which runs that Wine
#   bin/wine, bin/wineserver      launchers for the above
#   env.sh                        the paths above as shell variables
#   check/                        the sources, programs and output of a short check of the set-up
#
# Everything comes from Debian's archive through apt-get, under private apt configurations in FOLDER/apt
# (their own state, cache, sources and an empty dpkg status; removed when the set-up is done), so the
# machine's own apt state, its dpkg database and binfmt_misc are never touched. The archive is the one the
# machine's apt sources name. Nothing is installed: packages are extracted with dpkg-deb.
#
# A finished set-up is reused: FOLDER/stamp holds a hash of this script and its parts in scripts/arm64, the
# folder's path and the pinned versions, and while it matches and the key files are there the script exits
# at once. An interrupted set-up resumes from the last phase it finished.
#
# The phases are in scripts/arm64, one file each: apt.sh (the downloads), wine-root.sh (the arm64 Wine and
# qemu), sysroot.sh (mingw-w64 and the compiler-rt builtins), runtimes.sh (the GNU-ABI C++ runtime),
# check.sh (with its sources in check/) and finish.sh (env.sh and the clean-up); common.sh holds the
# helpers they share. This file reads them, decides what is to be done and runs the phases in order.
#
# Needs: clang-16, lld-16 and llvm-16 (lld-link-16, llvm-lib-16, llvm-dlltool-16, llvm-ar-16,
# llvm-ranlib-16, llvm-nm-16), cmake, apt-get, dpkg-deb, tar, flock. make, bzip2, ninja and xz are taken
# from Debian 12's packages into FOLDER when the machine has none.
#
# Exit codes: 0 set up (or already set up), 2 wrong usage, 3 a tool or an apt source is missing,
# 4 a download failed, 5 extracting or building failed, 6 the check failed.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

# The versions this set-up is built from. Debian 12's arm64 Wine 8 cannot run MSVC-ABI ARM64 modules (no C++
# exception handling, a misread Windows va_list, x18 overwritten); Debian 13's Wine 10 can.
# qemu-user-static and the mingw-w64 and llvm-toolchain-16 sources come from Debian 12; the LLVM source is
# the one the machine's clang-16 is built from. ARM64_WINE_VERSION and ARM64_LLVM_SOURCE_VERSION choose
# other versions.
WINE_SUITE=trixie
WINE_VERSION="${ARM64_WINE_VERSION:-10.0~repack-6}"
HOST_SUITE=bookworm
MINGW_SOURCE_VERSION=10.0.0-3
LLVM_SOURCE_VERSION="${ARM64_LLVM_SOURCE_VERSION:-1:16.0.6-15~deb12u1}"
QEMU_CPU=neoverse-n1
TRIPLE=aarch64-w64-mingw32

arm64_dir="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/arm64"
# shellcheck source=arm64/common.sh
. "$arm64_dir/common.sh"

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi

mkdir -p "$1" || die 5 "cannot create $1"
env_dir=$(cd "$1" && pwd -P)

for tool in clang-16 clang++-16 ld.lld-16 lld-link-16 llvm-lib-16 llvm-dlltool-16 llvm-ar-16 llvm-ranlib-16 \
            llvm-nm-16 cmake apt-get dpkg-deb dpkg tar flock timeout sha256sum awk sed; do
    command -v "$tool" >/dev/null 2>&1 || die 3 "$tool not found (clang-16, lld-16, llvm-16 and cmake are Debian packages)"
done
host_arch=$(dpkg --print-architecture)
[ "$host_arch" = amd64 ] || die 3 "this set-up runs ARM64 Wine through an amd64 qemu; this machine is $host_arch"

# The folder is this script's alone: it never fills or empties one it did not make.
marker="$env_dir/.arm64-env"
if [ ! -e "$marker" ] && [ -n "$(find "$env_dir" -mindepth 1 -maxdepth 1 ! -name .lock -print -quit)" ]; then
    die 2 "$env_dir is not empty and was not made by this script"
fi

# One set-up at a time in one folder. Programs started here (Wine's server) must not keep the lock.
exec 9>"$env_dir/.lock"
flock 9

# The hash covers every file the set-up reads: this script, its phases and the check's sources.
setup_hash=$( {
    cd "$arm64_dir/.." && find setup-arm64.sh arm64 -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    echo "$env_dir" "$WINE_VERSION" "$LLVM_SOURCE_VERSION" "$host_arch"
} | sha256sum | cut -d' ' -f1)

qemu="$env_dir/qemu/qemu-aarch64-static"
root="$env_dir/root"
sysroot="$env_dir/sysroot"
resource_dir="$env_dir/clang-resource"
builtins_archive="$resource_dir/lib/windows/libclang_rt.builtins-aarch64.a"
check_dir="$env_dir/check"
key_files=(
    "$qemu"
    "$root/usr/lib/wine/wine64"
    "$root/usr/lib/wine/wine64.real"
    "$root/usr/lib/wine/wineserver64.real"
    "$root/usr/lib/aarch64-linux-gnu/wine/aarch64-unix/ntdll.so"
    "$root/usr/lib/aarch64-linux-gnu/wine/aarch64-windows/vcruntime140.dll"
    "$env_dir/bin/wine"
    "$env_dir/bin/wineserver"
    "$env_dir/env.sh"
    "$sysroot/include/windows.h"
    "$sysroot/lib/libkernel32.a"
    "$sysroot/lib/libucrt.a"
    "$sysroot/share/licenses/mingw-w64/copyright"
    "$sysroot/include/c++/v1/__config_site"
    "$sysroot/lib/libc++.dll.a"
    "$sysroot/lib/libunwind.dll.a"
    "$sysroot/bin/libc++.dll"
    "$sysroot/bin/libunwind.dll"
    "$resource_dir/include/stddef.h"
    "$builtins_archive"
)

key_files_present() {
    local file
    for file in "${key_files[@]}"; do
        [ -e "$file" ] || return 1
    done
}

if [ "$(cat "$env_dir/stamp" 2>/dev/null)" = "$setup_hash" ] && key_files_present; then
    say "$env_dir is set up (Wine $WINE_VERSION)"
    exit 0
fi

# A set-up of another version of this script, or a finished one that lost files, is cleared; an
# unfinished one of this version goes on from where it stopped.
if [ -e "$marker" ] && { [ "$(cat "$marker")" != "$setup_hash" ] || [ -e "$env_dir/stamp" ]; }; then
    say "clearing the previous set-up in $env_dir"
    find "$env_dir" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
fi
echo "$setup_hash" >"$marker"

jobs=$(nproc)
timings="$env_dir/timings.txt"
phase_started=0
trap on_exit EXIT
# An interrupt or a termination goes through on_exit as well.
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=arm64/apt.sh
. "$arm64_dir/apt.sh"
# shellcheck source=arm64/wine-root.sh
. "$arm64_dir/wine-root.sh"
# shellcheck source=arm64/check.sh
. "$arm64_dir/check.sh"
# shellcheck source=arm64/sysroot.sh
. "$arm64_dir/sysroot.sh"
# shellcheck source=arm64/runtimes.sh
. "$arm64_dir/runtimes.sh"
# shellcheck source=arm64/finish.sh
. "$arm64_dir/finish.sh"

# --- The set-up -------------------------------------------------------------------------------------------

overall_started=$(date +%s.%N)
if [ ! -e "$timings" ]; then
    echo "# $(date -u +%Y-%m-%dT%H:%M:%SZ), $jobs cores" >"$timings"
fi
extract_root
start_check_prefix
build_sysroot_and_builtins
build_runtimes
write_env_file
run_check
clean_up
key_files_present || die 5 "the set-up is incomplete: a key file is missing"
overall=$(seconds_since "$overall_started")
echo "total $overall s ($jobs cores)" >>"$timings"
rm -f "$env_dir"/.done-*
echo "$setup_hash" >"$env_dir/stamp"
say "$env_dir is set up in $overall s (Wine $WINE_VERSION, LLVM $llvm_upstream_version; timings in $timings)"
