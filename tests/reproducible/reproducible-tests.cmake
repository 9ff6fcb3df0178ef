# Reproducible builds: the flavour's DLL, PDB, import library and release archive, built twice in two
# temporary folders, on two days by the clock and by builders of unlike environments (check-reproducible.sh),
# are the same bytes. `ctest -L reproducible` runs it alone.
if(NOT WIN32)
  return()
endif()
get_filename_component(toolchain "${CMAKE_TOOLCHAIN_FILE}" NAME)
if(MSVC)
  set(import_library stage/PlatformHelpers.lib)
else()
  set(import_library lib/libPlatformHelpers.dll.a)
endif()
# The ARM64 builds take their headers and import libraries from this build's ARM64 set-up.
set(arguments)
if(DEFINED PLATFORMHELPERS_ARM64_ENV)
  list(APPEND arguments "-DPLATFORMHELPERS_ARM64_ENV=${PLATFORMHELPERS_ARM64_ENV}")
endif()
add_test(NAME reproducible.build COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-reproducible.sh" "${PROJECT_SOURCE_DIR}"
         "${toolchain}" "${import_library}" ${arguments})
set_tests_properties(reproducible.build PROPERTIES LABELS reproducible TIMEOUT 1200 PROCESSORS 2)

# What the release archive gives its receiver: the licence, the readme, the host guide, the notices and
# licence texts of every third-party file, the bill of materials, and modules without debug sections and
# with their PE checksums (check-archive.py, which reads the checksums with pefile: Debian's interpreter).
add_test(NAME package.archive.contents
         COMMAND "${PLATFORMHELPERS_DEBIAN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check-archive.py"
                 "${PROJECT_BINARY_DIR}/release/${PLATFORMHELPERS_ARCHIVE_NAME}.zip" "${PROJECT_SOURCE_DIR}")
set_tests_properties(package.archive.contents PROPERTIES LABELS package)

# The release as a vendor ships it: signed, with its bill of materials and symbol store (tests/release/).
include("${CMAKE_CURRENT_LIST_DIR}/../release/release-tests.cmake")
