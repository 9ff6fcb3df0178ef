# `cmake --install` lays out a package that find_package(PlatformHelpers CONFIG) finds, giving the target
# PlatformHelpers::PlatformHelpers:
#
#   include/PlatformHelpers/PlatformHelpers.h, include/winrt/errors.h     the public headers
#   Linux:   lib/libPlatformHelpers.so.1.0.0 (SONAME libPlatformHelpers.so.1) and its links
#   Windows, MSVC ABI: bin/PlatformHelpers.dll and its PDB, lib/PlatformHelpers.lib
#   Windows, GNU ABI:  bin/PlatformHelpers.dll and its PDB, the C++ runtime DLLs beside it,
#                      lib/libPlatformHelpers.dll.a
#   lib/cmake/PlatformHelpers/                                           the package configuration
#   bin/platformhelpers-probe (and its PDB on Windows)
#
# Component "library" is all of that. On Linux, component "standin" adds the stand-in runtime (combase.so
# beside the library), for running on Linux; it never ships for Windows.
include(CMakePackageConfigHelpers)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/PlatformHelpers")

install(TARGETS PlatformHelpers EXPORT PlatformHelpersTargets COMPONENT library
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES src/shared/PlatformHelpers/PlatformHelpers.h
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/PlatformHelpers" COMPONENT library)
install(FILES src/shared/winrt/errors.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/winrt" COMPONENT library)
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
  install(TARGETS standin_runtime LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT standin)
endif()

install(EXPORT PlatformHelpersTargets NAMESPACE PlatformHelpers:: DESTINATION "${package_dir}" COMPONENT library)
configure_package_config_file(cmake/PlatformHelpersConfig.cmake.in
  "${PROJECT_BINARY_DIR}/PlatformHelpersConfig.cmake" INSTALL_DESTINATION "${package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/PlatformHelpersConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/PlatformHelpersConfig.cmake" "${PROJECT_BINARY_DIR}/PlatformHelpersConfigVersion.cmake"
        DESTINATION "${package_dir}" COMPONENT library)
