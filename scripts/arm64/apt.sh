# shellcheck shell=bash
# The ARM64 set-up's downloads, read by scripts/setup-arm64.sh: the private apt configurations on the
# machine's own archive, and what comes through them (the arm64 Wine, qemu, missing build tools, and the
# mingw-w64 and LLVM sources).

# Build tools taken from Debian 12's packages when the machine lacks them: the program, then its package.
fetched_tools=()
for pair in make:make bzip2:bzip2 ninja:ninja-build xz:xz-utils; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || fetched_tools+=("${pair#*:}")
done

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
