#!/usr/bin/env bash
# check-release-script.sh
# scripts/release.sh end to end, over the builds of every flavour (scripts/test-all.sh runs it after their
# workflows), with a throwaway authority (pki.sh), in build/release-check/:
#   - a refused certificate (expired) stops release.sh before it builds anything, naming the cause, and
#     leaves no archive in its output folder (not even the one an earlier run left);
#   - signed (the PKCS#12 file, its password in PLATFORMHELPERS_SIGN_PASSWORD): every flavour's archive,
#     checked against the unsigned release by the documented command (scripts/compare-release.py --ca);
#   - unsigned: the three archives and the symbol archive, in SHA256SUMS; each archive as its receiver gets
#     it (tests/reproducible/check-archive.py, and --symbols), its bill of materials (check_bom.py) and
#     the symbol archive used by keys alone for every flavour's modules (check_symbols.py); the symbol
#     archive is the same for the signed release.
# The unsigned run comes last, so the builds keep their unsigned archives. Exits with 1 on any fault.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
work=build/release-check
rm -rf "$work"
mkdir -p "$work"
bash tests/release/pki.sh "$work/pki" >/dev/null
unset "${!PLATFORMHELPERS_SIGN_@}"
faults=0
passed=0
fail() { echo "FAIL: $*"; faults=$((faults + 1)); }
ok() { echo "ok:   $*"; passed=$((passed + 1)); }

# Refused before any build.
mkdir -p "$work/refused"
echo stale > "$work/refused/PlatformHelpers-0.0.0-win64-gnu.zip"
if output=$(bash scripts/release.sh --output "$work/refused" --pkcs12 "$work/pki/expired.p12" \
              --password-file "$work/pki/password.txt" 2>&1); then
  fail "release.sh signed with an expired certificate"
elif ! grep -q "signing refused: expired certificate" <<<"$output" || [ -n "$(ls -A "$work/refused")" ]; then
  fail "release.sh refused, but did not say why or left files: $(tail -2 <<<"$output") / $(ls -A "$work/refused")"
else
  ok "release.sh refuses the expired certificate before building: $(grep 'signing refused' <<<"$output")"
fi

# Signed, the password from the environment.
password=$(cat "$work/pki/password.txt")
if ! output=$(PLATFORMHELPERS_SIGN_PASSWORD=$password bash scripts/release.sh --output "$work/signed" \
                --pkcs12 "$work/pki/signer.p12" 2>&1); then
  fail "the signed release failed: $output"
fi
grep -q -- "$password" <<<"$output" && fail "release.sh printed the password"
echo "$output" | grep -E ": signed" || true

# Unsigned.
if ! output=$(bash scripts/release.sh --output "$work/unsigned" 2>&1); then
  fail "the unsigned release failed: $output"
fi
echo "$output" | tail -5
archives=("$work"/unsigned/PlatformHelpers-*-win*.zip)
symbols=("$work"/unsigned/PlatformHelpers-*-symbols.zip)
[ "${#archives[@]}" -eq 3 ] && [ -f "${symbols[0]}" ] || fail "the unsigned release has not 3 archives and the symbol archive"
(cd "$work/unsigned" && sha256sum --check --quiet SHA256SUMS) && [ "$(wc -l <"$work/unsigned/SHA256SUMS")" -eq 4 ] \
  && ok "SHA256SUMS lists the 4 archives, and they match" || fail "SHA256SUMS does not list the 4 archives as they are"

for archive in "${archives[@]}"; do
  /usr/bin/python3 tests/reproducible/check-archive.py "$archive" "$source_dir" && ok "check-archive.py: $archive" \
    || fail "check-archive.py: $archive"
  signed="$work/signed/$(basename "$archive")"
  if python3 scripts/compare-release.py "$signed" "$archive" --ca "$work/pki/root.crt" >"$work/compare.log"; then
    ok "$(tail -1 "$work/compare.log")"
  else
    cat "$work/compare.log"
    fail "compare-release.py: $signed against $archive"
  fi
done
/usr/bin/python3 tests/reproducible/check-archive.py --symbols "${symbols[0]}" && ok "check-archive.py --symbols" \
  || fail "check-archive.py --symbols"
/usr/bin/python3 tests/release/check_bom.py node tests/release/validate_bom.mjs "${archives[@]}" "$work"/signed/PlatformHelpers-*-win*.zip \
  && ok "check_bom.py: the bills of materials of both releases" || fail "check_bom.py"
/usr/bin/python3 tests/release/check_symbols.py llvm-pdbutil-16 llvm-symbolizer-16 "${symbols[0]}" "${archives[@]}" \
  "$work"/signed/PlatformHelpers-*-win*.zip && ok "check_symbols.py: every flavour's modules, signed and unsigned" \
  || fail "check_symbols.py"
cmp -s "${symbols[0]}" "$work/signed/$(basename "${symbols[0]}")" \
  && ok "the symbol archive of the signed release is the unsigned one's" || fail "the symbol archives differ"

# The closing line, as test runners write it.
echo "release: $passed passed, $faults failed"
[ "$faults" -eq 0 ]
