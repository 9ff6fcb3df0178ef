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
# A finished set-up is reused: FOLDER/stamp holds a hash of this script, the folder's path and the pinned
# versions, and while it matches and the key files are there the script exits at once. An interrupted
# set-up resumes from the last phase it finished.
#
# Needs: clang-16, lld-16 and llvm-16 (lld-link-16, llvm-lib-16, llvm-dlltool-16, llvm-ar-16,
# llvm-ranlib-16, llvm-nm-16), cmake, apt-get, dpkg-deb, tar, flock. make, bzip2, ninja and xz are taken
# from Debian 12's packages into FOLDER when the machine has none.
#
# Exit codes: 0 set up (or already set up), 2 wrong usage, 3 a tool or an apt source is missing,
# 4 a download failed, 5 extracting or building failed, 6 the check failed.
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

die() {
    local code=$1
    shift
    echo "setup-arm64: error: $*" >&2
    exit "$code"
}

say() {
    echo "setup-arm64: $*"
}

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi

script_path=$(readlink -f "${BASH_SOURCE[0]}")
mkdir -p "$1" || die 5 "cannot create $1"
env_dir=$(cd "$1" && pwd -P)

for tool in clang-16 clang++-16 ld.lld-16 lld-link-16 llvm-lib-16 llvm-dlltool-16 llvm-ar-16 llvm-ranlib-16 \
            llvm-nm-16 cmake apt-get dpkg-deb dpkg tar flock timeout sha256sum awk sed; do
    command -v "$tool" >/dev/null 2>&1 || die 3 "$tool not found (clang-16, lld-16, llvm-16 and cmake are Debian packages)"
done
host_arch=$(dpkg --print-architecture)
[ "$host_arch" = amd64 ] || die 3 "this set-up runs ARM64 Wine through an amd64 qemu; this machine is $host_arch"

# Build tools taken from Debian 12's packages when the machine lacks them: the program, then its package.
fetched_tools=()
for pair in make:make bzip2:bzip2 ninja:ninja-build xz:xz-utils; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || fetched_tools+=("${pair#*:}")
done

# The folder is this script's alone: it never fills or empties one it did not make.
marker="$env_dir/.arm64-env"
if [ ! -e "$marker" ] && [ -n "$(find "$env_dir" -mindepth 1 -maxdepth 1 ! -name .lock -print -quit)" ]; then
    die 2 "$env_dir is not empty and was not made by this script"
fi

# One set-up at a time in one folder. Programs started here (Wine's server) must not keep the lock.
exec 9>"$env_dir/.lock"
flock 9

setup_hash=$( {
    sha256sum <"$script_path"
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

seconds_since() {
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
}

phase_begin() {
    say "$1"
    phase_started=$(date +%s.%N)
}

phase_end() {
    local name=$1 seconds
    seconds=$(seconds_since "$phase_started")
    echo "$name $seconds s ($jobs cores)" >>"$timings"
    echo "$setup_hash" >"$env_dir/.done-$name"
    say "  $name took $seconds s"
}

phase_done() {
    [ "$(cat "$env_dir/.done-$1" 2>/dev/null)" = "$setup_hash" ]
}

# Runs a command with its output in a log file; on failure shows the end of the log and stops.
logged() {
    local code=$1 log=$2
    shift 2
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        die "$code" "$* failed (log: $log)"
    fi
}

# --- Work in the background -------------------------------------------------------------------------------

# Some steps run side by side: the two downloads, the builtins beside the C runtime, and the check's Wine
# prefix beside all the building. Each runs in a subshell of its own; its process id is kept here until it
# is waited for.
background=()

# start_job VARIABLE COMMAND...: runs COMMAND in the background and puts its process id in VARIABLE.
start_job() {
    local variable=$1
    shift
    "$@" &
    background+=("$!")
    printf -v "$variable" '%s' "$!"
}

# wait_job PID: waits for a job; when it failed (it has said why), stops with its exit code.
wait_job() {
    local pid=$1 status=0 rest=() other
    wait "$pid" || status=$?
    for other in "${background[@]}"; do
        [ "$other" = "$pid" ] || rest+=("$other")
    done
    background=("${rest[@]}")
    [ "$status" -eq 0 ] || exit "$status"
}

# On the way out after a failure: the check prefix's Wine processes are ended through its server, and
# the script waits for its other jobs, so that nothing is left writing into FOLDER.
on_exit() {
    local status=$? pid
    if [ "$status" -ne 0 ] && [ -d "$check_dir/prefix" ] && [ -x "$env_dir/bin/wineserver" ]; then
        WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
    fi
    for pid in "${background[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap on_exit EXIT
# An interrupt or a termination goes through on_exit as well.
trap 'exit 130' INT
trap 'exit 143' TERM

# --- The archive ------------------------------------------------------------------------------------------

# The URI of the machine's Debian archive: the first enabled source of binary packages for the suite
# $HOST_SUITE, from /etc/apt/sources.list.d/*.sources (deb822) or else the one-line lists.
machine_archive_uri() {
    local file uri
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        uri=$(awk -v suite="$HOST_SUITE" '
            function check() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && tolower(enabled) != "no" && uri != "") {
                    print uri
                    found = 1
                    exit
                }
                types = ""; suites = ""; uri = ""; enabled = ""; field = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { check(); next }
            /^[ \t]/ { if (field == "uris" && uri == "") uri = $1; next }
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "suites") suites = value
                else if (field == "enabled") enabled = value
                else if (field == "uris") { split(value, parts, /[ \t]+/); uri = parts[1] }
            }
            END { if (!found) check() }
        ' "$file")
        if [ -n "$uri" ]; then
            echo "$uri"
            return 0
        fi
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$file" ] || continue
        uri=$(awk -v suite="$HOST_SUITE" '
            $1 != "deb" { next }
            {
                i = 2
                if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                if ($(i + 1) == suite) { print $i; exit }
            }
        ' "$file")
        if [ -n "$uri" ]; then
            echo "$uri"
            return 0
        fi
    done
}

archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# write_apt_config NAME ARCHITECTURE SOURCES: a private apt configuration in apt/NAME.
write_apt_config() {
    local name=$1 arch=$2 sources=$3 dir="$env_dir/apt/$1"
    mkdir -p "$dir/etc/apt.conf.d" "$dir/etc/preferences.d" "$dir/etc/sources.list.d" \
             "$dir/etc/trusted.gpg.d" "$dir/state/lists/partial" "$dir/cache/archives/partial" "$dir/log"
    : >"$dir/state/status"
    printf '%s\n' "$sources" >"$dir/etc/sources.list"
    cat >"$dir/apt.conf" <<EOF
Dir::State "$dir/state";
Dir::State::status "$dir/state/status";
Dir::Cache "$dir/cache";
Dir::Etc "$dir/etc";
Dir::Etc::sourcelist "$dir/etc/sources.list";
Dir::Etc::sourceparts "$dir/etc/sources.list.d";
Dir::Etc::parts "$dir/etc/apt.conf.d";
Dir::Etc::preferences "$dir/etc/preferences";
Dir::Etc::preferencesparts "$dir/etc/preferences.d";
Dir::Etc::trusted "$dir/etc/trusted.gpg";
Dir::Etc::trustedparts "$dir/etc/trusted.gpg.d";
Dir::Log "$dir/log";
Dir::Bin::dpkg "/bin/false";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
APT::Install-Suggests "false";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
Acquire::Retries "3";
EOF
}

# apt_run NAME COMMAND...: apt-get or apt-cache under the private configuration apt/NAME.
apt_run() {
    local name=$1
    shift
    APT_CONFIG="$env_dir/apt/$name/apt.conf" "$@"
}

write_apt_configs() {
    local uri
    uri=$(machine_archive_uri)
    [ -n "$uri" ] || die 3 "no '$HOST_SUITE' source in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
    [ -r "$archive_keyring" ] || die 3 "$archive_keyring not found (package debian-archive-keyring)"
    say "  archive: the machine's $HOST_SUITE source"
    write_apt_config wine arm64 "deb [arch=arm64 signed-by=$archive_keyring] $uri $WINE_SUITE main"
    write_apt_config host "$host_arch" "deb [arch=$host_arch signed-by=$archive_keyring] $uri $HOST_SUITE main
deb-src [signed-by=$archive_keyring] $uri $HOST_SUITE main"
}

# --- Phase 1: downloads -----------------------------------------------------------------------------------

downloads="$env_dir/downloads"
host_tools="$env_dir/build/host-tools"
mingw_tarball="$downloads/mingw-w64_${MINGW_SOURCE_VERSION%-*}.orig.tar.bz2"
# The upstream version: no epoch, no Debian revision.
llvm_upstream_version=${LLVM_SOURCE_VERSION#*:}
llvm_upstream_version=${llvm_upstream_version%-*}
llvm_tarball="$downloads/llvm-toolchain-16_${llvm_upstream_version}.orig.tar.xz"

downloads_present() {
    phase_done download && [ -e "$mingw_tarball" ] && [ -e "$llvm_tarball" ] &&
        [ -n "$(find "$env_dir/apt/wine/cache/archives" -maxdepth 1 -name 'libwine_*.deb' -print -quit 2>/dev/null)" ]
}

# The arm64 Wine and the libraries it needs, into apt/wine/cache/archives.
download_wine() {
    local log="$env_dir/apt/wine.log" offered
    logged 4 "$log" apt_run wine apt-get update
    offered=$(apt_run wine apt-cache madison wine64 | awk -F'|' '{ gsub(/ /, "", $2); print $2 }')
    if ! printf '%s\n' "$offered" | grep -qxF -- "$WINE_VERSION"; then
        die 4 "$WINE_SUITE no longer offers wine64 $WINE_VERSION (it offers: $(tr '\n' ' ' <<<"$offered"));" \
              "set ARM64_WINE_VERSION to one of those to use it"
    fi
    logged 4 "$log" apt_run wine apt-get install --download-only -y \
        "wine64=$WINE_VERSION" "wine=$WINE_VERSION" "libwine=$WINE_VERSION" libc6
}

# qemu, the build tools the machine lacks and the two sources, into downloads/.
download_host() {
    local log="$env_dir/apt/host.log" offered
    logged 4 "$log" apt_run host apt-get update
    offered=$(apt_run host apt-cache showsrc llvm-toolchain-16 | awk '$1 == "Version:" { print $2 }')
    if ! printf '%s\n' "$offered" | grep -qxF -- "$LLVM_SOURCE_VERSION"; then
        die 4 "$HOST_SUITE no longer offers the llvm-toolchain-16 source $LLVM_SOURCE_VERSION (it offers:" \
              "$(tr '\n' ' ' <<<"$offered")); set ARM64_LLVM_SOURCE_VERSION to one of those to use it"
    fi
    cd "$downloads"
    if ! command -v qemu-aarch64-static >/dev/null 2>&1; then
        logged 4 "$log" apt_run host apt-get download qemu-user-static
    fi
    if [ "${#fetched_tools[@]}" -gt 0 ]; then
        logged 4 "$log" apt_run host apt-get download "${fetched_tools[@]}"
    fi
    logged 4 "$log" apt_run host apt-get source --download-only \
        "mingw-w64=$MINGW_SOURCE_VERSION" "llvm-toolchain-16=$LLVM_SOURCE_VERSION"
}

download() {
    downloads_present && return 0
    phase_begin "downloading Wine $WINE_VERSION (arm64, $WINE_SUITE), qemu and the mingw-w64 and LLVM sources"
    write_apt_configs
    mkdir -p "$downloads"
    local wine_job host_job
    start_job wine_job download_wine
    start_job host_job download_host
    wait_job "$wine_job"
    wait_job "$host_job"
    phase_end download
}

# make, bzip2, ninja and xz from Debian 12's packages, when the machine has none, on PATH.
prepare_host_tools() {
    [ "${#fetched_tools[@]}" -gt 0 ] || return 0
    local package deb
    if [ "$(cat "$host_tools/.done" 2>/dev/null)" != "$setup_hash" ]; then
        download
        rm -rf "$host_tools"
        mkdir -p "$host_tools"
        for package in "${fetched_tools[@]}"; do
            deb=$(find "$downloads" -maxdepth 1 -name "${package}_*.deb" -print -quit)
            [ -n "$deb" ] || die 5 "the $package package was not downloaded"
            dpkg-deb -x "$deb" "$host_tools" || die 5 "extracting $deb failed"
        done
        echo "$setup_hash" >"$host_tools/.done"
    fi
    case ":$PATH:" in
        *":$host_tools/usr/bin:"*) ;;
        *) PATH="$host_tools/usr/bin:$host_tools/bin:$PATH" ;;
    esac
}

# --- Phase 2: the arm64 Wine root and qemu ----------------------------------------------------------------

write_wrappers() {
    local wine_dir="$root/usr/lib/wine"
    # Wine's own programs are aarch64 Linux programs: each runs through qemu, with the root as the place
    # where qemu finds the programs' libraries. Wine starts them again by these names (the loader for every
    # new process, the server once), so the names stay and the programs move to *.real.
    # WINELOADERNOEXEC keeps Wine from starting itself again through its preloader. The CPU is one without
    # branch target identification: trixie's ntdll.so is built for branch protection, its system call
    # dispatcher has no landing pad, and qemu's default CPU would raise SIGILL on every system call.
    # Wine's programs run without TMPDIR. Debian's Wine keeps the server's folder in $TMPDIR/wine-XXXXXX (or
    # /tmp/wine-XXXXXX) and names it in the prefix's file "wineserver"; in 10.0~repack-6 that code, in the
    # loader's ntdll.so and in the server alike, ends by calling free() on the string getenv("TMPDIR")
    # returned, which lies in the environment, not on the heap, and glibc aborts ("free(): invalid
    # pointer"). Without TMPDIR the string is one the code allocated, and the folder is in /tmp. (Debian 12's
    # Wine 8 copies the string first.) Nothing else of Wine reads TMPDIR.
    cat >"$wine_dir/wine64" <<EOF
#!/bin/sh
# Wine's loader, run by qemu: the program itself is wine64.real.
: "\${WINELOADER:=$wine_dir/wine64}"
: "\${WINESERVER:=$wine_dir/wineserver}"
export WINELOADER WINESERVER
unset TMPDIR
WINELOADERNOEXEC=1 exec "$qemu" -cpu $QEMU_CPU -L "$root" -0 wine64 "$wine_dir/wine64.real" "\$@"
EOF
    cat >"$wine_dir/wineserver64" <<EOF
#!/bin/sh
# Wine's server, run by qemu: the program itself is wineserver64.real.
unset TMPDIR
exec "$qemu" -cpu $QEMU_CPU -L "$root" -0 wineserver64 "$wine_dir/wineserver64.real" "\$@"
EOF
    cat >"$wine_dir/wineserver" <<EOF
#!/bin/sh
exec "$wine_dir/wineserver64" -p0 "\$@"
EOF
    chmod 755 "$wine_dir/wine64" "$wine_dir/wineserver64" "$wine_dir/wineserver"
    if [ -e "$wine_dir/wine64-preloader.real" ]; then
        cat >"$wine_dir/wine64-preloader" <<EOF
#!/bin/sh
# Wine's preloader gets the loader's path first; qemu loads the loader itself.
shift
unset TMPDIR
WINELOADERNOEXEC=1 exec "$qemu" -cpu $QEMU_CPU -L "$root" -0 wine64 "$wine_dir/wine64.real" "\$@"
EOF
        chmod 755 "$wine_dir/wine64-preloader"
    fi

    mkdir -p "$env_dir/bin" "$env_dir/run"
    chmod 700 "$env_dir/run"
    cat >"$env_dir/bin/wine" <<EOF
#!/bin/sh
# wine PROGRAM [ARGUMENTS...]: runs an ARM64 Windows program (or a Wine program such as wineboot or reg)
# under Debian 13's arm64 Wine on qemu.
# WINEPREFIX is the prefix to use (default: $env_dir/prefix, never ~/.wine).
# Under qemu, Wine's drive Z: is the Wine root, not the machine's /: when ARM64_WINE_Y_DRIVE names a
# folder, drive Y: of the prefix shows it, and programs there run as Y:\\NAME.exe.
set -eu
export WINEPREFIX="\${WINEPREFIX:-$env_dir/prefix}"
export WINELOADER="$wine_dir/wine64"
export WINESERVER="$wine_dir/wineserver"
export WINEDEBUG="\${WINEDEBUG:-fixme-all}"
# Wine's Wayland driver complains on every start when there is no runtime folder.
if [ -z "\${XDG_RUNTIME_DIR:-}" ] || [ ! -d "\$XDG_RUNTIME_DIR" ]; then
    export XDG_RUNTIME_DIR="$env_dir/run"
fi
if [ -n "\${ARM64_WINE_Y_DRIVE:-}" ]; then
    # Wine gives a new prefix drives C: and Z: only when it makes the dosdevices folder itself; making it
    # here for Y: therefore makes those two as well.
    if [ ! -d "\$WINEPREFIX/dosdevices" ]; then
        mkdir -p "\$WINEPREFIX/drive_c" "\$WINEPREFIX/dosdevices"
        ln -sfn ../drive_c "\$WINEPREFIX/dosdevices/c:"
        ln -sfn / "\$WINEPREFIX/dosdevices/z:"
    fi
    ln -sfn "\$ARM64_WINE_Y_DRIVE" "\$WINEPREFIX/dosdevices/y:"
fi
exec "\$WINELOADER" "\$@"
EOF
    cat >"$env_dir/bin/wineserver" <<EOF
#!/bin/sh
# wineserver [-k|-w]: the server of the prefix WINEPREFIX (default: $env_dir/prefix) of the arm64 Wine.
export WINEPREFIX="\${WINEPREFIX:-$env_dir/prefix}"
exec "$wine_dir/wineserver" "\$@"
EOF
    chmod 755 "$env_dir/bin/wine" "$env_dir/bin/wineserver"
}

extract_root() {
    if phase_done root && [ -e "$root/usr/lib/wine/wine64.real" ] && [ -e "$qemu" ]; then
        return 0
    fi
    download
    phase_begin "extracting the arm64 Wine root"
    rm -rf "$root" "$env_dir/qemu"
    mkdir -p "$root"
    # shellcheck disable=SC2016 # the inner shell expands its own variables
    find "$env_dir/apt/wine/cache/archives" -maxdepth 1 -name '*.deb' -print0 |
        xargs -0 -r -n 8 -P "$jobs" sh -c 'for deb; do dpkg-deb -x "$deb" "$0" || exit 255; done' "$root" ||
        die 5 "extracting the Wine packages failed"
    # trixie is merged-/usr: programs ask for /lib/ld-linux-aarch64.so.1 and the like.
    local link deb
    for link in lib bin sbin; do
        [ -e "$root/$link" ] || ln -s "usr/$link" "$root/$link"
    done
    for deb in "$env_dir"/apt/wine/cache/archives/*.deb; do
        dpkg-deb -f "$deb" Package Version Architecture | awk '{ printf "%s ", $2 } END { print "" }'
    done | sort >"$env_dir/wine-packages.txt"
    local wine_dir="$root/usr/lib/wine"
    if [ ! -x "$wine_dir/wine64" ] || [ ! -x "$wine_dir/wineserver64" ]; then
        die 5 "the Wine packages have no $wine_dir/wine64 or wineserver64"
    fi
    mv "$wine_dir/wine64" "$wine_dir/wine64.real"
    mv "$wine_dir/wineserver64" "$wine_dir/wineserver64.real"
    if [ -e "$wine_dir/wine64-preloader" ]; then
        mv "$wine_dir/wine64-preloader" "$wine_dir/wine64-preloader.real"
    fi

    mkdir -p "$env_dir/qemu"
    local qemu_deb
    qemu_deb=$(find "$downloads" -maxdepth 1 -name 'qemu-user-static_*.deb' -print -quit)
    if [ -n "$qemu_deb" ]; then
        dpkg-deb --fsys-tarfile "$qemu_deb" | tar -x -O ./usr/bin/qemu-aarch64-static >"$qemu" ||
            die 5 "extracting qemu-aarch64-static failed"
        chmod 755 "$qemu"
        echo "qemu-user-static $(dpkg-deb -f "$qemu_deb" Version) $host_arch (from $HOST_SUITE)" >"$env_dir/qemu/VERSION"
    else
        ln -s "$(command -v qemu-aarch64-static)" "$qemu"
        echo "the machine's $(command -v qemu-aarch64-static)" >"$env_dir/qemu/VERSION"
    fi
    write_wrappers
    phase_end root
}

# --- The check's Wine prefix, made in the background ------------------------------------------------------

# Wine's settings for the check: its own prefix, drive Y: on the check's programs, no Mono, Gecko or menus.
check_wine_env() {
    export WINEPREFIX="$check_dir/prefix" WINEDEBUG=-all ARM64_WINE_Y_DRIVE="$check_dir/build"
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# A new prefix takes Wine 10 under qemu about 10 s (it copies its 500 MB of PE DLLs into the prefix), so it
# is made while the sysroot and the C++ runtime are built.
make_check_prefix() {
    local started status=0
    started=$(date +%s.%N)
    rm -rf "$check_dir/prefix"
    mkdir -p "$check_dir/build"
    (
        check_wine_env
        timeout 600 "$env_dir/bin/wine" wineboot -i >"$check_dir/wineboot.txt" 2>&1
    ) 9>&- || status=$?
    if [ "$status" -ne 0 ]; then
        WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
        tail -n 20 "$check_dir/wineboot.txt" >&2
        die 6 "making the check's Wine prefix failed (exit code $status)"
    fi
    echo "check-prefix $(seconds_since "$started") s (in the background)" >>"$timings"
}

check_prefix_job=
start_check_prefix() {
    if phase_done check && [ -e "$check_dir/output.txt" ]; then
        return 0
    fi
    start_job check_prefix_job make_check_prefix
}

# --- Phase 3: the aarch64-w64-mingw32 sysroot -------------------------------------------------------------

build="$env_dir/build"
llvm_source="$build/llvm"

install_headers() {
    local log="$build/sysroot.log"
    rm -rf "$sysroot" "$build/mingw" "$build/headers" "$build/crt" "$build/cross"
    # The C++ runtime lives in the sysroot too: a new sysroot needs a new one.
    rm -f "$env_dir/.done-runtimes"
    mkdir -p "$build/mingw" "$build/headers" "$build/crt" "$build/cross"

    # Upstream's sources as Debian ships them (the orig tarball); Debian's patches only concern its own
    # packaging and binutils' dlltool.
    logged 5 "$log" tar -xjf "$mingw_tarball" -C "$build/mingw"
    mingw_source=$(find "$build/mingw" -mindepth 1 -maxdepth 1 -type d -name 'mingw-w64*' -print -quit)
    [ -n "$mingw_source" ] || die 5 "the mingw-w64 source has no top folder"

    # The cross compiler: clang-16 for aarch64-w64-mingw32 on clang's own headers and the sysroot's.
    local name
    for name in clang clang++; do
        cat >"$build/cross/$TRIPLE-$name" <<EOF
#!/bin/sh
exec $name-16 --target=$TRIPLE -nostdinc -isystem "$(clang-16 -print-resource-dir)/include" -isystem "$sysroot/include" "\$@"
EOF
        chmod 755 "$build/cross/$TRIPLE-$name"
    done

    # The headers, with mingw-w64's defaults, as Debian builds them for x86_64 (msvcrt by default,
    # _WIN32_WINNT 0x0a00): the MSVC-ABI build selects the Universal C Runtime with -D_UCRT.
    (cd "$build/headers" &&
        logged 5 "$log" "$mingw_source/mingw-w64-headers/configure" --host=$TRIPLE --prefix="$sysroot" &&
        logged 5 "$log" make install)
}

# The C runtime and the import libraries, for ARM64 only. Without debug information (mingw-w64's default is
# -g -O2): a program that links one of its objects (the UCRT's printf wrappers) would carry DWARF naming this
# set-up's build folder, and be a different file for every folder the set-up is in.
build_crt() {
    local log="$build/sysroot.log" PATH="$build/cross:$PATH"
    (cd "$build/crt" &&
        logged 5 "$log" "$mingw_source/mingw-w64-crt/configure" --host=$TRIPLE --prefix="$sysroot" \
            --disable-lib32 --disable-lib64 --enable-libarm64 \
            CC=$TRIPLE-clang CXX=$TRIPLE-clang++ CPP="$TRIPLE-clang -E" CFLAGS=-O2 CXXFLAGS=-O2 \
            AR=llvm-ar-16 RANLIB=llvm-ranlib-16 DLLTOOL=llvm-dlltool-16 &&
        logged 5 "$log" make -j"$jobs" &&
        logged 5 "$log" make install)
    mkdir -p "$sysroot/share/licenses/mingw-w64"
    cp "$mingw_source"/COPYING* "$mingw_source"/DISCLAIMER* "$sysroot/share/licenses/mingw-w64/" 2>/dev/null || true
    # Debian's copyright file of the source package, and the package's name and version: the release archives
    # of the ARM64 build carry them for the import libraries and C runtime pieces linked into their modules.
    local debian_tarball
    debian_tarball=$(find "$downloads" -maxdepth 1 -name "mingw-w64_${MINGW_SOURCE_VERSION}.debian.tar.*" -print -quit)
    [ -n "$debian_tarball" ] || die 5 "the mingw-w64 $MINGW_SOURCE_VERSION source has no Debian tarball in $downloads"
    logged 5 "$log" tar -xf "$debian_tarball" -C "$build" debian/copyright
    mv "$build/debian/copyright" "$sysroot/share/licenses/mingw-w64/copyright"
    echo "mingw-w64 $MINGW_SOURCE_VERSION" >"$sysroot/share/licenses/mingw-w64/debian-source"
    local lib
    for lib in libkernel32.a libucrt.a libucrtbase.a libmsvcrt.a libmingwex.a libmingw32.a libadvapi32.a \
               libole32.a libuser32.a libntdll.a crt2.o dllcrt2.o; do
        [ -e "$sysroot/lib/$lib" ] || die 5 "the sysroot has no lib/$lib"
    done
}

# --- Phase 4: the LLVM source and the compiler-rt builtins ------------------------------------------------

# Only the parts the runtimes need, without their tests: about 20 MB of the 1.4 GB tarball. xz reads the
# tarball's blocks on all cores.
extract_llvm_source() {
    if phase_done llvm-source && [ -e "$llvm_source/runtimes/CMakeLists.txt" ]; then
        return 0
    fi
    phase_begin "extracting the LLVM $llvm_upstream_version source (runtimes only)"
    rm -rf "$llvm_source"
    mkdir -p "$llvm_source"
    local top="llvm-toolchain-16_$llvm_upstream_version" part parts=()
    for part in runtimes cmake llvm/cmake llvm/utils/llvm-lit libcxx libcxxabi libunwind \
                compiler-rt/CMakeLists.txt compiler-rt/LICENSE.TXT compiler-rt/cmake compiler-rt/include \
                compiler-rt/lib/builtins; do
        parts+=("$top/$part")
    done
    xz -dc -T0 "$llvm_tarball" |
        tar -x -C "$llvm_source" --strip-components=1 \
            --exclude="$top/*/test" --exclude="$top/*/docs" --exclude="$top/*/benchmarks" "${parts[@]}" ||
        die 5 "extracting the LLVM source failed"
    phase_end llvm-source
}

# compiler-rt's builtins for aarch64-w64-mingw32, into the private resource folder, where clang looks for
# them with -rtlib=compiler-rt -resource-dir=FOLDER/clang-resource. The resource folder's headers are clang's
# own, through a link. The build does without LLVM's CMake package (the builtins need none; its configure
# step warns that it found none).
build_builtins() {
    extract_llvm_source
    phase_begin "building the compiler-rt builtins for $TRIPLE"
    local log="$build/builtins.log" dir="$build/builtins"
    rm -rf "$dir" "$resource_dir"
    mkdir -p "$dir" "$resource_dir"
    logged 5 "$log" cmake -G Ninja -S "$llvm_source/compiler-rt/lib/builtins" -B "$dir" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$resource_dir" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=ARM64 -DCMAKE_SYSROOT="$sysroot" \
        -DCMAKE_C_COMPILER=clang-16 -DCMAKE_ASM_COMPILER=clang-16 \
        -DCMAKE_C_COMPILER_TARGET=$TRIPLE -DCMAKE_ASM_COMPILER_TARGET=$TRIPLE \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_NM="$(command -v llvm-nm-16)" -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCMAKE_DISABLE_FIND_PACKAGE_LLVM=ON
    logged 5 "$log" ninja -C "$dir" -j"$jobs"
    logged 5 "$log" ninja -C "$dir" install
    [ -e "$builtins_archive" ] || die 5 "the builtins build made no $builtins_archive"
    # The link to clang's headers is made after the install, so that nothing is ever installed through it
    # into the machine's own resource folder.
    [ ! -e "$resource_dir/include" ] || die 5 "the builtins build installed headers into $resource_dir/include"
    ln -s "$(clang-16 -print-resource-dir)/include" "$resource_dir/include"
    [ -e "$resource_dir/include/stddef.h" ] || die 5 "clang's headers are not in $resource_dir/include"
    mkdir -p "$resource_dir/share/licenses/compiler-rt"
    cp "$llvm_source/compiler-rt/LICENSE.TXT" "$resource_dir/share/licenses/compiler-rt/"
    phase_end builtins
}

# The sysroot in the foreground and the builtins beside it: the builtins need only the sysroot's headers.
build_sysroot_and_builtins() {
    local need_sysroot=yes need_builtins=yes builtins_job=
    if phase_done sysroot && [ -e "$sysroot/lib/libucrt.a" ] && [ -e "$sysroot/include/windows.h" ]; then
        need_sysroot=
    fi
    if phase_done builtins && [ -e "$builtins_archive" ]; then
        need_builtins=
    fi
    [ -n "$need_sysroot$need_builtins" ] || return 0
    download
    prepare_host_tools
    if [ -n "$need_sysroot" ]; then
        phase_begin "building the $TRIPLE sysroot (mingw-w64 $MINGW_SOURCE_VERSION, clang-16, $jobs jobs)"
        install_headers
    fi
    if [ -n "$need_builtins" ]; then
        start_job builtins_job build_builtins
    fi
    if [ -n "$need_sysroot" ]; then
        build_crt
        phase_end sysroot
    fi
    if [ -n "$builtins_job" ]; then
        wait_job "$builtins_job"
    fi
}

# --- Phase 5: the GNU-ABI C++ runtime ---------------------------------------------------------------------

# libunwind, libc++abi and libc++ for aarch64-w64-mingw32, as llvm-mingw builds them: libunwind.dll, and
# libc++.dll with libc++abi linked into it, both with import libraries, built with compiler-rt and threads
# through the Win32 API (no winpthreads). They go into the sysroot, where clang finds them with
# --sysroot=FOLDER/sysroot -stdlib=libc++: the headers in include/c++/v1, the import libraries in lib and
# the DLLs in bin.
build_runtimes() {
    if phase_done runtimes && [ -e "$sysroot/bin/libc++.dll" ] && [ -e "$sysroot/include/c++/v1/__config_site" ]; then
        return 0
    fi
    download
    prepare_host_tools
    extract_llvm_source
    phase_begin "building libunwind, libc++abi and libc++ for $TRIPLE (LLVM $llvm_upstream_version, $jobs jobs)"
    local log="$build/runtimes.log" dir="$build/runtimes" name
    rm -rf "$dir" "${sysroot:?}/include/c++" "${sysroot:?}/bin"
    rm -f "$sysroot"/lib/libc++* "$sysroot"/lib/libunwind*
    mkdir -p "$dir" "$build/cross"
    # The compiler the runtimes' CMake sees: clang-16 for the target on the sysroot and the private resource
    # folder. The runtimes' CMake adds -nostdlib++, --unwindlib=none and the like where it needs them.
    for name in clang clang++; do
        cat >"$build/cross/$TRIPLE-gnu-$name" <<EOF
#!/bin/sh
exec $name-16 --target=$TRIPLE --start-no-unused-arguments --sysroot="$sysroot" -resource-dir="$resource_dir" -rtlib=compiler-rt -stdlib=libc++ -fuse-ld=lld-16 --end-no-unused-arguments "\$@"
EOF
        chmod 755 "$build/cross/$TRIPLE-gnu-$name"
    done
    logged 5 "$log" cmake -G Ninja -S "$llvm_source/runtimes" -B "$dir" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=ARM64 \
        -DCMAKE_C_COMPILER="$build/cross/$TRIPLE-gnu-clang" -DCMAKE_CXX_COMPILER="$build/cross/$TRIPLE-gnu-clang++" \
        -DCMAKE_ASM_COMPILER="$build/cross/$TRIPLE-gnu-clang" \
        -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_NM="$(command -v llvm-nm-16)" \
        -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" -DLLVM_DEFAULT_TARGET_TRIPLE=$TRIPLE \
        -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
        -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=ON -DLIBUNWIND_ENABLE_STATIC=OFF \
        -DLIBUNWIND_INSTALL_HEADERS=OFF -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_DOCS=OFF \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBCXXABI_LIBDIR_SUFFIX= \
        -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
        -DLIBCXX_ENABLE_SHARED=ON -DLIBCXX_ENABLE_STATIC=OFF -DLIBCXX_HAS_WIN32_THREAD_API=ON \
        -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXX_LIBDIR_SUFFIX= \
        -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_DOCS=OFF
    logged 5 "$log" ninja -C "$dir" -j"$jobs"
    logged 5 "$log" ninja -C "$dir" install
    local file
    for file in include/c++/v1/__config_site include/c++/v1/cxxabi.h lib/libc++.dll.a lib/libunwind.dll.a \
                bin/libc++.dll bin/libunwind.dll; do
        [ -e "$sysroot/$file" ] || die 5 "the C++ runtime build made no $sysroot/$file"
    done
    grep -qx '#define _LIBCPP_HAS_THREAD_API_WIN32' "$sysroot/include/c++/v1/__config_site" ||
        die 5 "libc++ was not configured for the Win32 thread API"
    for name in libcxx libcxxabi libunwind; do
        mkdir -p "$sysroot/share/licenses/$name"
        cp "$llvm_source/$name/LICENSE.TXT" "$sysroot/share/licenses/$name/"
    done
    phase_end runtimes
}

# --- Phase 6: the check -----------------------------------------------------------------------------------

write_check_sources() {
    local src=$1
    mkdir -p "$src"
    cat >"$src/gnu_dll.cpp" <<'EOF'
// A GNU-ABI DLL on libc++: throws std::runtime_error to its caller, running a destructor on the way out,
// and hands a value to a std::thread under a std::mutex and a std::condition_variable.
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
int unwound = 0;
struct counted {
    ~counted() { ++unwound; }
};
} // namespace

extern "C" __attribute__((dllexport)) void check_throw(int code) {
    counted guard;
    throw std::runtime_error("code " + std::to_string(code));
}

extern "C" __attribute__((dllexport)) int check_unwound() {
    return unwound;
}

extern "C" __attribute__((dllexport)) int check_thread(int value) {
    std::mutex lock;
    std::condition_variable changed;
    int result = 0;
    std::thread worker([&] {
        std::lock_guard<std::mutex> guard(lock);
        result = value * 2;
        changed.notify_one();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return result != 0; });
    }
    worker.join();
    return result;
}
EOF
    cat >"$src/gnu_exe.cpp" <<'EOF'
// A GNU-ABI program on libc++: catches by type what the DLL throws, and checks its thread.
#include <cstdio>
#include <stdexcept>
#include <string>

extern "C" __attribute__((dllimport)) void check_throw(int code);
extern "C" __attribute__((dllimport)) int check_unwound();
extern "C" __attribute__((dllimport)) int check_thread(int value);

int main() {
    int failures = 0;
    try {
        check_throw(42);
        std::puts("no exception");
        ++failures;
    } catch (const std::runtime_error& error) {
        std::printf("caught std::runtime_error: %s\n", error.what());
        if (std::string(error.what()) != "code 42") {
            ++failures;
        }
    } catch (...) {
        std::puts("caught something else");
        ++failures;
    }
    int unwound = check_unwound();
    int doubled = check_thread(21);
    std::printf("destructors run in the DLL: %d (expected 1), thread result: %d (expected 42)\n", unwound, doubled);
    if (unwound != 1 || doubled != 42) {
        ++failures;
    }
    std::puts(failures == 0 ? "GNU-ABI check passed" : "GNU-ABI check FAILED");
    return failures;
}
EOF
    cat >"$src/msvc_exe.c" <<'EOF'
/* An MSVC-ABI program with no C runtime start-up of its own: prints through the Universal C Runtime and
   ends with exit code 42. */
int __cdecl puts(const char* text);

int mainCRTStartup(void) {
    puts("MSVC-ABI check ran");
    return 42;
}
EOF
}

# run_check_program NAME: runs check/build/NAME.exe under Wine; its output goes to check/NAME.txt and its
# exit code to the variable check_status.
run_check_program() {
    local name=$1
    check_status=0
    (
        check_wine_env
        timeout 120 "$env_dir/bin/wine" "Y:\\$name.exe" >"$check_dir/$name.txt" 2>"$check_dir/$name-stderr.txt"
    ) 9>&- || check_status=$?
    # The programs write their lines in text mode: CR LF.
    tr -d '\r' <"$check_dir/$name.txt" >"$check_dir/$name.tmp" && mv "$check_dir/$name.tmp" "$check_dir/$name.txt"
    sed 's/^/  | /' "$check_dir/$name.txt"
    echo "$name exit code $check_status" >>"$check_dir/output.txt"
    cat "$check_dir/$name.txt" >>"$check_dir/output.txt"
}

# A GNU-ABI DLL and program built with the flags a CMake toolchain file uses (see env.sh), with libc++ and
# libunwind beside them, and a small MSVC-ABI program; both run under Wine in the prefix made in the
# background, which is deleted afterwards.
run_check() {
    if phase_done check && [ -e "$check_dir/output.txt" ]; then
        return 0
    fi
    phase_begin "checking the set-up: GNU-ABI and MSVC-ABI programs under Wine"
    local src="$check_dir/src" out="$check_dir/build" log="$check_dir/build.log"
    rm -rf "$src" "$out" "$check_dir/output.txt" "$log"
    mkdir -p "$out"
    write_check_sources "$src"
    local gnu_cxx=(clang++-16 "--target=$TRIPLE" --sysroot="$sysroot" -resource-dir="$resource_dir" -stdlib=libc++
                   -std=c++20 -O2)
    local gnu_link=(-fuse-ld=lld-16 -rtlib=compiler-rt -unwindlib=libunwind)
    logged 6 "$log" "${gnu_cxx[@]}" -shared -o "$out/check_dll.dll" "$src/gnu_dll.cpp" \
        -Wl,--out-implib,"$out/libcheck_dll.dll.a" "${gnu_link[@]}"
    logged 6 "$log" "${gnu_cxx[@]}" -o "$out/gnu_check.exe" "$src/gnu_exe.cpp" -L"$out" -lcheck_dll "${gnu_link[@]}"
    cp "$sysroot/bin/libc++.dll" "$sysroot/bin/libunwind.dll" "$out/"
    # clang takes its cl mode from the name it is run by; Debian's clang 16 has no clang-cl.
    ln -sfn "$(command -v clang-16)" "$out/clang-cl"
    logged 6 "$log" "$out/clang-cl" --target=aarch64-pc-windows-msvc /imsvc "$sysroot/include" -D_UCRT /Zl /GS- \
        /nologo /O2 /c "/Fo$out/msvc_exe.obj" -- "$src/msvc_exe.c"
    logged 6 "$log" lld-link-16 /nologo /nodefaultlib /manifest:no /subsystem:console /entry:mainCRTStartup \
        "/out:$out/msvc_check.exe" "$out/msvc_exe.obj" "$sysroot/lib/libucrt.a" "$sysroot/lib/libkernel32.a"
    rm -f "$out/clang-cl"

    if [ -z "$check_prefix_job" ]; then
        start_check_prefix
    fi
    wait_job "$check_prefix_job"
    check_prefix_job=
    local gnu_status msvc_status check_status
    run_check_program gnu_check
    gnu_status=$check_status
    run_check_program msvc_check
    msvc_status=$check_status
    echo "disk-with-check-prefix $(du -sm "$env_dir" | cut -f1) MB" >>"$timings"
    # The prefix goes: its server first, with whatever Wine left running.
    WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
    WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -w 9>&- 2>/dev/null || true
    rm -rf "$check_dir/prefix"
    if [ "$gnu_status" -ne 0 ] || ! grep -qx 'GNU-ABI check passed' "$check_dir/gnu_check.txt"; then
        sed 's/^/  ! /' "$check_dir/gnu_check-stderr.txt" >&2
        die 6 "the GNU-ABI check failed (exit code $gnu_status)"
    fi
    if [ "$msvc_status" -ne 42 ] || ! grep -qx 'MSVC-ABI check ran' "$check_dir/msvc_check.txt"; then
        sed 's/^/  ! /' "$check_dir/msvc_check-stderr.txt" >&2
        die 6 "the MSVC-ABI check failed (exit code $msvc_status, expected 42)"
    fi
    say "  GNU-ABI program: exit code 0; MSVC-ABI program: exit code 42"
    phase_end check
}

# --- Phase 7: clean-up ------------------------------------------------------------------------------------

clean_up() {
    local before after
    before=$(du -sm "$env_dir" | cut -f1)
    # The private apt configurations go too: they were needed for the downloads only.
    say "removing downloads, sources, builds and the private apt configurations"
    rm -rf "$build" "$downloads" "$env_dir/apt" "$check_dir/prefix"
    after=$(du -sm "$env_dir" | cut -f1)
    echo "disk-before-clean-up $before MB" >>"$timings"
    echo "disk-after-clean-up $after MB" >>"$timings"
    say "  $before MB before clean-up, $after MB after"
}

write_env_file() {
    cat >"$env_dir/env.sh" <<EOF
# The ARM64 set-up in $env_dir, for a shell or a build to read.
ARM64_ENV_DIR="$env_dir"
ARM64_SYSROOT="$sysroot"
ARM64_SYSROOT_INCLUDE="$sysroot/include"
ARM64_SYSROOT_LIB="$sysroot/lib"
ARM64_WINE="$env_dir/bin/wine"
ARM64_WINESERVER="$env_dir/bin/wineserver"
ARM64_WINE_ROOT="$root"
ARM64_QEMU="$qemu"
ARM64_WINE_VERSION="$WINE_VERSION"
# The GNU-ABI C++ runtime (libc++, libc++abi inside it, libunwind, compiler-rt builtins), for
# clang++-16 --target=$TRIPLE:
#   compiling and linking: --sysroot=\$ARM64_SYSROOT -resource-dir=\$ARM64_CLANG_RESOURCE_DIR
#                          (and -stdlib=libc++ for C++)
#   linking:               -fuse-ld=lld-16 -rtlib=compiler-rt -unwindlib=libunwind
# A program or DLL built so needs \$ARM64_GNU_RUNTIME_DLLS beside it.
ARM64_CLANG_RESOURCE_DIR="$resource_dir"
ARM64_LIBCXX_INCLUDE="$sysroot/include/c++/v1"
ARM64_GNU_RUNTIME_DLLS="$sysroot/bin/libc++.dll $sysroot/bin/libunwind.dll"
ARM64_LLVM_SOURCE_VERSION="$LLVM_SOURCE_VERSION"
EOF
}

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
