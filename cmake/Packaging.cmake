# `cmake --install` lays out a package that find_package(PlatformHelpers CONFIG) finds, giving the target
# PlatformHelpers::PlatformHelpers:
#
#   include/PlatformHelpers/PlatformHelpers.h, include/winrt/errors.h     the public headers (and beside
#                                                                        errors.h the three it includes)
#   Linux:   lib/libPlatformHelpers.so.1.0.0 (SONAME libPlatformHelpers.so.1) and its links
#   Windows, MSVC ABI: bin/PlatformHelpers.dll and its PDB, lib/PlatformHelpers.lib
#   Windows, GNU ABI:  bin/PlatformHelpers.dll and its PDB, the C++ runtime DLLs beside it,
#                      lib/libPlatformHelpers.dll.a
#   lib/cmake/PlatformHelpers/                                           the package configuration
#   bin/platformhelpers-probe (and its PDB on Windows)
#   Windows: LICENSE.txt, README.txt, doc/host-guide.md, THIRD-PARTY-NOTICES.txt and third-party/ at the top
#   Linux:   share/doc/PlatformHelpers/ with LICENSE and host-guide.md     (cmake/ReleaseContents.cmake)
#
# Component "library" is all of that. On Linux, component "standin" adds the stand-in runtime (combase.so
# beside the library), for running on Linux; it never ships for Windows.
#
# On Windows the build also makes the release archive of its flavour from the component's install tree,
# release/PlatformHelpers-<version>-<platform>-<flavour>.zip: win64-gnu, win64-msvc or win-arm64-msvc
# (cmake/release_archive.py: fixed entry order and time stamps, so that the archive is as reproducible as
# what it holds; its PE files signed where a certificate is given, then its bill of materials bom.cdx.json),
# and its part of the symbol store, release/PlatformHelpers-<version>-symbols/; scripts/release.sh makes
# every flavour's, the symbol archive of all of them, and their SHA256SUMS. Not CPack's ZIP generator:
# CMake 3.25's stores the builder's user and group ids in each entry's extra fields, and adds entries in the
# order the file system lists a folder in, which differs between file systems (ext4 and tmpfs gave two
# archives of one tree).
include(CMakePackageConfigHelpers)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/PlatformHelpers")

install(TARGETS PlatformHelpers EXPORT PlatformHelpersTargets COMPONENT library
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES src/shared/PlatformHelpers/PlatformHelpers.h
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/PlatformHelpers" COMPONENT library)
# winrt/errors.h, which a host reads, and beside it what its inline members need.
install(FILES src/shared/winrt/errors.h src/shared/winrt/projection_abi.h src/shared/winrt/projection_com_ptr.h
              src/shared/winrt/projection_system.h
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/winrt" COMPONENT library)
install(TARGETS platformhelpers-probe RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT library)
if(WIN32)
  # The symbol files, beside the modules they describe.
  platformhelpers_pdb_file(PlatformHelpers library_pdb)
  platformhelpers_pdb_file(platformhelpers-probe probe_pdb)
  install(FILES "${library_pdb}" "${probe_pdb}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT library)
  if(PLATFORMHELPERS_RUNTIME_DLLS) # the C++ runtime the DLL shares with its hosts, where it is not the system's
    install(FILES ${PLATFORMHELPERS_RUNTIME_DLLS} DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT library)
  endif()
else()
  install(TARGETS standin_runtime standin_oleaut32 LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT standin)
endif()

install(EXPORT PlatformHelpersTargets NAMESPACE PlatformHelpers:: DESTINATION "${package_dir}" COMPONENT library)
configure_package_config_file(cmake/PlatformHelpersConfig.cmake.in
  "${PROJECT_BINARY_DIR}/PlatformHelpersConfig.cmake" INSTALL_DESTINATION "${package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/PlatformHelpersConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/PlatformHelpersConfig.cmake" "${PROJECT_BINARY_DIR}/PlatformHelpersConfigVersion.cmake"
        DESTINATION "${package_dir}" COMPONENT library)

if(WIN32)
  set(PLATFORMHELPERS_ARCHIVE_NAME
      "PlatformHelpers-${PROJECT_VERSION}-${PLATFORMHELPERS_WINDOWS_PLATFORM}-${PLATFORMHELPERS_FLAVOUR}" CACHE INTERNAL "")
  set(PLATFORMHELPERS_RELEASE_DIR "${PROJECT_BINARY_DIR}/release")
  set(tree "${PLATFORMHELPERS_RELEASE_DIR}/${PLATFORMHELPERS_ARCHIVE_NAME}")
  # The flavour's part of the symbol archive: its modules and PDBs laid out by their keys, under the folder
  # name of the archive scripts/release.sh merges the flavours' parts into (cmake/symbol_store.py).
  set(PLATFORMHELPERS_SYMBOL_STORE "${PLATFORMHELPERS_RELEASE_DIR}/PlatformHelpers-${PROJECT_VERSION}-symbols")
  # What cmake/third_party_notices.py found, for the bill of materials (cmake/ReleaseContents.cmake).
  set(PLATFORMHELPERS_COMPONENTS "${PROJECT_BINARY_DIR}/release-docs/components.json")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # Signed where the environment names a certificate (cmake/release_signing.py; scripts/release.sh sets it),
  # unsigned otherwise, as the command says.
  set(PLATFORMHELPERS_RELEASE_ARCHIVE_COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/release_archive.py"
      "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}" "${tree}"
      "${PLATFORMHELPERS_RELEASE_DIR}/${PLATFORMHELPERS_ARCHIVE_NAME}.zip" "${PROJECT_SOURCE_DIR}"
      --components "${PLATFORMHELPERS_COMPONENTS}" --readobj "${PLATFORMHELPERS_READOBJ}"
      --symbols "${PLATFORMHELPERS_SYMBOL_STORE}"
      --flavour "${PLATFORMHELPERS_WINDOWS_PLATFORM}-${PLATFORMHELPERS_FLAVOUR}" --version "${PROJECT_VERSION}")
  add_custom_target(release-archive ALL
    COMMAND ${PLATFORMHELPERS_RELEASE_ARCHIVE_COMMAND}
    COMMENT "Writing ${PLATFORMHELPERS_ARCHIVE_NAME}.zip"
    VERBATIM)
  add_dependencies(release-archive PlatformHelpers platformhelpers-probe)
endif()

include(cmake/ReleaseContents.cmake) # the licence, the readme and the third-party notices
