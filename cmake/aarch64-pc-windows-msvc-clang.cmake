# Cross build for 64-bit Windows on ARM64 in the MSVC ABI (preset windows-msvc-arm64): what differs from the
# other architectures; the rest is windows-msvc-clang.cmake. Debian 12 has no aarch64 mingw-w64, so its
# headers and import libraries come from the ARM64 set-up (scripts/setup-arm64.sh), which also has the arm64
# Wine the tests run under.
set(PLATFORMHELPERS_ARM64_ENV "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-env" CACHE PATH
    "The ARM64 set-up made by scripts/setup-arm64.sh")
cmake_path(NORMAL_PATH PLATFORMHELPERS_ARM64_ENV)
set(msvc_target aarch64-pc-windows-msvc)
set(msvc_processor ARM64)
set(mingw_sysroot "${PLATFORMHELPERS_ARM64_ENV}/sysroot")
set(dlltool_machine arm64)
set(standin_toolchain "${CMAKE_CURRENT_LIST_DIR}/aarch64-w64-mingw32-clang.cmake"
                      "-DPLATFORMHELPERS_ARM64_ENV=${PLATFORMHELPERS_ARM64_ENV}")
set(PLATFORMHELPERS_WINE "${PLATFORMHELPERS_ARM64_ENV}/bin/wine" CACHE FILEPATH "The Wine the tests run under")
# Under qemu that Wine's drive Z: is its own root, not the machine's /: its launcher shows the build folder as
# drive Y:, where the programs of the tests then have a Windows path (which starting a child process needs).
set(PLATFORMHELPERS_WINE_ENVIRONMENT "ARM64_WINE_Y_DRIVE=${CMAKE_BINARY_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/windows-msvc-clang.cmake")
