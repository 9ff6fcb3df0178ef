#!/usr/bin/env bash
# The release archives of every Windows flavour, and their SHA256SUMS, in build/release/:
#   bash scripts/release.sh
# Each flavour's build makes its archive from its install tree (cmake/release_archive.py); this builds each
# (configuring it where it is not yet), gathers the archives and writes the sums beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(windows-gnu windows-msvc windows-msvc-arm64)
bash scripts/setup-arm64.sh build/arm64-env >/dev/null # the ARM64 build's headers and import libraries
mkdir -p build/release
rm -f build/release/*.zip build/release/SHA256SUMS
for preset in "${presets[@]}"; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target release-archive >/dev/null
  cp build/"$preset"/release/PlatformHelpers-*.zip build/release/
done
# The sums in the order of the names' bytes: a glob follows the builder's collation (de_DE.UTF-8 puts
# win64-* before win-arm64-*), which would make SHA256SUMS another file for another locale.
(export LC_ALL=C && cd build/release && sha256sum -- *.zip > SHA256SUMS && cat SHA256SUMS)
