# What a package carries for the people who receive it, besides the modules, headers and CMake files:
#
#   Windows, at the top of the package (as Windows packages have them):
#     LICENSE.txt              the project's licence (LICENSE)
#     README.txt               what the package holds, which hosts it is for and what it needs beside it
#                              (cmake/ArchiveReadme.txt.in, with this flavour's facts)
#     doc/host-guide.md        the guide for hosts
#     THIRD-PARTY-NOTICES.txt  what of the shipped files is other projects' work, where it comes from, and,
#     third-party/             in full, their Debian copyright files and the licence texts those name
#                              (cmake/third_party_notices.py: what is linked into our modules is read from
#                              their PDBs, and the C++ runtime DLLs the GNU flavour ships are added)
#     bom.cdx.json             the bill of materials (CycloneDX 1.6): every other file with its SHA-256, our
#                              component and the third-party ones the notices trace, written last, after
#                              any signing (cmake/release_archive.py, cmake/bill_of_materials.py)
#   Linux: LICENSE and the host guide in share/doc/PlatformHelpers/.
#
# Included by Packaging.cmake; component "library", so the release archive holds all of it.
if(NOT WIN32)
  install(FILES LICENSE docs/host-guide.md DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT library)
  return()
endif()

install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT library)
install(FILES docs/host-guide.md DESTINATION doc COMPONENT library)

# The readme: this flavour's machine, hosts and needs.
set(ARCHIVE_MACHINE ${PLATFORMHELPERS_MACHINE_NAME})
set(ARCHIVE_RUNTIME_LINES "")
set(runtime_needs "")
if(MSVC)
  set(ARCHIVE_ABI "MSVC ABI")
  set(ARCHIVE_IMPORT_LIBRARY PlatformHelpers.lib)
  if(ARCHIVE_MACHINE STREQUAL "ARM64")
    set(ARCHIVE_HOSTS "native ARM64 applications built by MSVC (or clang-cl) with the DLL runtime (/MD), on
Windows on ARM.")
    set(ARCHIVE_NOT_FOR "x64 and ARM64EC applications, which load x64 DLLs (under emulation on Windows on ARM):
they take the x64 MSVC-ABI package. Nor applications built by mingw-w64: they take the GNU-ABI one.")
  else()
    set(ARCHIVE_HOSTS "x64 applications built by MSVC (or clang-cl) with the DLL runtime (/MD): on x64
Windows, and on Windows on ARM, where x64 and ARM64EC processes run x64 DLLs under emulation.")
    set(ARCHIVE_NOT_FOR "applications built by mingw-w64, which cannot catch this DLL's exceptions: they take
the GNU-ABI package. Nor native ARM64 applications: they take the ARM64 one.")
  endif()
  string(CONFIGURE [[
  PlatformHelpers.dll imports only KERNEL32.dll and vcruntime140.dll, of the same machine (@ARCHIVE_MACHINE@).
  vcruntime140.dll is the one every /MD MSVC application ships beside itself or installs with the
  Visual C++ Redistributable (@ARCHIVE_MACHINE@). Copy PlatformHelpers.dll (and PlatformHelpers.pdb) beside
  the application's executable. The probe needs vcruntime140.dll too, and the Universal C Runtime, which
  is part of Windows 10 and later.]] ARCHIVE_NEEDS @ONLY)
else()
  set(ARCHIVE_ABI "GNU ABI (mingw-w64)")
  set(ARCHIVE_IMPORT_LIBRARY libPlatformHelpers.dll.a)
  set(ARCHIVE_HOSTS "x64 applications built by mingw-w64 on GCC 12's C++ runtime with posix threads
(clang for x86_64-w64-mingw32, or mingw-w64's GCC 12 -posix), which share libstdc++-6.dll with the DLL.")
  set(ARCHIVE_NOT_FOR "applications built by MSVC, which cannot catch this DLL's exceptions: they take an
MSVC-ABI package. Nor native ARM64 applications.")
  set(ARCHIVE_RUNTIME_LINES [[
  bin/libstdc++-6.dll            GCC 12's C++ runtime (posix threads), which the DLL shares with its host
  bin/libgcc_s_seh-1.dll         GCC's support runtime, for unwinding
  bin/libwinpthread-1.dll        mingw-w64's POSIX threads, which libstdc++-6.dll uses
]])
  set(ARCHIVE_NEEDS [[
  PlatformHelpers.dll imports libstdc++-6.dll and libgcc_s_seh-1.dll (and through them
  libwinpthread-1.dll), all three in bin/, besides KERNEL32.dll and msvcrt.dll of Windows. Copy the four
  DLLs (and PlatformHelpers.pdb) beside the application's executable; a host built with the same
  toolchain needs the three runtime DLLs anyway. The probe needs them too.]])
endif()
string(LENGTH "${ARCHIVE_IMPORT_LIBRARY}" length)
math(EXPR pad "27 - ${length}")
string(REPEAT " " ${pad} ARCHIVE_IMPORT_LIBRARY_PAD)
string(APPEND ARCHIVE_NEEDS [[


  Every function finds the Windows Runtime (combase.dll) on its first call; where there is none, it throws
  winrt::hresult_class_not_available.]])
set(release_docs "${PROJECT_BINARY_DIR}/release-docs")
configure_file(cmake/ArchiveReadme.txt.in "${release_docs}/README.txt" @ONLY NEWLINE_STYLE UNIX)
install(FILES "${release_docs}/README.txt" DESTINATION . COMPONENT library)

# The notices, written after every link of the modules they describe.
find_program(PLATFORMHELPERS_PDBUTIL NAMES llvm-pdbutil-16 llvm-pdbutil REQUIRED)
set(notices "${release_docs}/notices")
set(notice_arguments)
foreach(target PlatformHelpers platformhelpers-probe)
  platformhelpers_pdb_file(${target} pdb)
  list(APPEND notice_arguments --module "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>=${pdb}")
endforeach()
foreach(file IN LISTS PLATFORMHELPERS_REDISTRIBUTED_FROM)
  get_filename_component(name "${file}" NAME)
  list(APPEND notice_arguments --redistributed "${CMAKE_INSTALL_BINDIR}/${name}=${file}")
endforeach()
# The same findings, for the bill of materials (cmake/release_archive.py), beside them but not installed
# (PLATFORMHELPERS_COMPONENTS, named in Packaging.cmake).
add_custom_command(OUTPUT "${notices}/THIRD-PARTY-NOTICES.txt" "${PLATFORMHELPERS_COMPONENTS}"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/third_party_notices.py" --output "${notices}"
          --build "${PROJECT_BINARY_DIR}" --pdbutil "${PLATFORMHELPERS_PDBUTIL}"
          --components "${PLATFORMHELPERS_COMPONENTS}"
          --title "PlatformHelpers ${PROJECT_VERSION} for Windows ${ARCHIVE_MACHINE}, ${ARCHIVE_ABI}"
          ${notice_arguments}
  DEPENDS PlatformHelpers platformhelpers-probe "${PROJECT_SOURCE_DIR}/cmake/third_party_notices.py"
          ${PLATFORMHELPERS_REDISTRIBUTED_FROM}
  COMMENT "Writing the third-party notices"
  VERBATIM)
add_custom_target(third-party-notices ALL DEPENDS "${notices}/THIRD-PARTY-NOTICES.txt")
install(DIRECTORY "${notices}/" DESTINATION . COMPONENT library)
add_dependencies(release-archive third-party-notices)
