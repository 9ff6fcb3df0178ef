# shellcheck shell=bash
# The ARM64 set-up's Wine root, read by scripts/setup-arm64.sh: Debian 13's arm64 Wine extracted into
# FOLDER/root, qemu, and the launchers that run Wine's programs through qemu.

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
