#!/usr/bin/env bash
# The release of every Windows flavour: the archives, the symbol archive and their SHA256SUMS, in build/release/.
#
#   bash scripts/release.sh [--pkcs12 FILE | --certs CHAIN.pem --key KEY.pem] [--password-file FILE]
#                           [--timestamp URL] [--output FOLDER]
#
# Each flavour's build makes its archive from its install tree (cmake/release_archive.py): given a
# code-signing certificate, it first signs every PE file of the tree (the DLL and the probe; in the GNU
# flavour the runtime DLLs too) with Authenticode SHA-256 through osslsigncode, then writes the bill of
# materials (bom.cdx.json) and the archive. Without one, the archives are unsigned, and the builds say so.
#   --pkcs12 FILE        the certificate, its chain and its key as one PKCS#12 file; or
#   --certs FILE         the certificate and its chain as PEM, with
#   --key FILE           its private key as PEM
#   --password-file FILE the password of the PKCS#12 file or the key, the file's first line; or the variable
#                        PLATFORMHELPERS_SIGN_PASSWORD. Never on the command line: the script writes it to a
#                        private temporary file outside the build tree for the tools and removes it on exit.
#   --timestamp URL      an RFC 3161 time-stamp server to counter-sign each signature
#   --output FOLDER      where the archives go (build/release by default)
# The same settings may come from the environment instead (cmake/release_signing.py names the variables).
# The certificate is checked before anything is built: an expired one, one without the code-signing usage,
# a missing key or a wrong password stop the release at once, naming which, and whatever fails leaves no
# archive in the output folder.
#
# The symbol archive, PlatformHelpers-<version>-symbols.zip, merges the symbol store every flavour's build
# lays out (cmake/symbol_store.py): each PDB and module under the keys a debugger asks for, of the files as
# built, so it is the same for a signed and an unsigned release.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

output=build/release
while (($#)); do
  case $1 in
    --pkcs12) export PLATFORMHELPERS_SIGN_PKCS12=$(realpath -m -- "$2"); shift 2 ;;
    --certs) export PLATFORMHELPERS_SIGN_CERTS=$(realpath -m -- "$2"); shift 2 ;;
    --key) export PLATFORMHELPERS_SIGN_KEY=$(realpath -m -- "$2"); shift 2 ;;
    --password-file) export PLATFORMHELPERS_SIGN_PASSWORD_FILE=$(realpath -m -- "$2"); shift 2 ;;
    --timestamp) export PLATFORMHELPERS_SIGN_TIMESTAMP=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --help|-h) usage; exit 0 ;;
    *) echo "release.sh: unknown option $1 (--help lists them)" >&2; exit 64 ;;
  esac
done

presets=(windows-gnu windows-msvc windows-msvc-arm64)
mkdir -p "$output"
output=$(cd "$output" && pwd)
clear_output() { rm -f "$output"/*.zip "$output"/*.zip.partial "$output"/SHA256SUMS; }
clear_output

# A password from the environment reaches the tools only through a private file, and no child sees it.
private=""
cleanup() {
  status=$?
  [ -z "$private" ] || rm -rf "$private"
  if [ "$status" -ne 0 ]; then
    clear_output
    echo "release.sh: failed; no archive is left in $output" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
if [ -n "${PLATFORMHELPERS_SIGN_PASSWORD+set}" ] && [ -z "${PLATFORMHELPERS_SIGN_PASSWORD_FILE:-}" ]; then
  private=$(mktemp -d "${TMPDIR:-/tmp}/platformhelpers-release.XXXXXX")
  (umask 077 && printf '%s\n' "$PLATFORMHELPERS_SIGN_PASSWORD" > "$private/password")
  export PLATFORMHELPERS_SIGN_PASSWORD_FILE="$private/password"
fi
unset PLATFORMHELPERS_SIGN_PASSWORD

# Refused before anything is built: the step itself checks the certificate, since osslsigncode signs with any.
python3 cmake/release_signing.py --check

bash scripts/setup-arm64.sh build/arm64-env >/dev/null # the ARM64 build's headers and import libraries
stores=()
for preset in "${presets[@]}"; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  log="build/$preset/release-build.log"
  if ! cmake --build --preset "$preset" --target release-archive >"$log" 2>&1; then
    grep -E "release_archive|error|refused" "$log" >&2 || tail -20 "$log" >&2
    exit 1
  fi
  grep -E ": (signed|unsigned)" "$log" | sed "s/^/$preset: /"
  cp build/"$preset"/release/PlatformHelpers-*.zip "$output/"
  stores+=(build/"$preset"/release/PlatformHelpers-*-symbols)
done

# One symbol archive of every flavour's store; a key two flavours share stops it.
symbols=$(basename "${stores[0]}")
for store in "${stores[@]}"; do
  [ "$(basename "$store")" = "$symbols" ] || { echo "release.sh: the flavours' versions differ: $store" >&2; exit 1; }
done
python3 cmake/symbol_store.py merge "$output/$symbols.zip" "$source_dir" "${stores[@]}"

# The sums in the order of the names' bytes: a glob follows the builder's collation (de_DE.UTF-8 puts
# win64-* before win-arm64-*), which would make SHA256SUMS another file for another locale.
(export LC_ALL=C && cd "$output" && sha256sum -- *.zip > SHA256SUMS && cat SHA256SUMS)
