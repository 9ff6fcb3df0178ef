# What a shipped Windows module carries, besides its code:
#   - a version resource (VERSIONINFO) made from the project's version, compiled by the toolchain's
#     resource compiler (llvm-rc, or llvm-windres for mingw-w64);
#   - its symbols in a PDB beside it, written by lld (CodeView debug information; for mingw-w64 instead of
#     DWARF inside the module, which Windows debuggers and crash-dump tools cannot read), and a CodeView
#     record in its debug directory that names the PDB by file name only, as MSVC's /PDBALTPATH:%_PDB% does:
#     no build machine's folder reaches a shipped file.
#
#   - its PE checksum, written after the last step that changes its bytes, as Windows' own binaries carry
#     it (signing tools set and recompute it; cmake/pe_checksum.py).
#
# platformhelpers_shipped_module(TARGET FILE name TYPE DLL|PROGRAM DESCRIPTION text): FILE is the module's
# file name. The PDB is $<TARGET_FILE_DIR>/$<TARGET_FILE_BASE_NAME>.pdb.
function(platformhelpers_shipped_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;TYPE;DESCRIPTION" "")
  if(arg_TYPE STREQUAL "DLL")
    set(VERSION_FILE_TYPE 0x2) # VFT_DLL
  elseif(arg_TYPE STREQUAL "PROGRAM")
    set(VERSION_FILE_TYPE 0x1) # VFT_APP
  else()
    message(FATAL_ERROR "platformhelpers_shipped_module(${target}): TYPE is DLL or PROGRAM, not \"${arg_TYPE}\"")
  endif()
  set(VERSION_FILE "${arg_FILE}")
  set(VERSION_DESCRIPTION "${arg_DESCRIPTION}")
  get_filename_component(VERSION_NAME "${arg_FILE}" NAME_WE)
  set(resource "${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in" "${resource}" @ONLY)
  target_sources(${target} PRIVATE "${resource}")

  if(MSVC)
    target_link_options(${target} PRIVATE "/PDBALTPATH:%_PDB%")
  else()
    target_link_libraries(${target} PRIVATE platformhelpers_codeview)
    # The PDB named relative to the build folder, where the link runs: the PDB records its own name.
    set(pdb "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb")
    target_link_options(${target} PRIVATE "LINKER:--pdb=$<PATH:RELATIVE_PATH,${pdb},${PROJECT_BINARY_DIR}>"
                                          "LINKER:-Xlink=-pdbaltpath:%_PDB%")
  endif()
  # Objects of the toolchain's libraries bring DWARF of their own (the mingw-w64 runtime's archives; in the
  # MSVC ABI the C runtime pieces of mingw-w64's libucrt.a that a program links), which lld keeps beside the
  # PDB: the module sheds it after the link (the debug directory and its CodeView record stay as they are).
  # Then, once no later step changes its bytes, the module gets its PE checksum (cmake/pe_checksum.py), so
  # that a signed copy with its signature removed is this file again.
  add_custom_command(TARGET ${target} POST_BUILD COMMAND "${CMAKE_OBJCOPY}" --strip-debug "$<TARGET_FILE:${target}>"
                     COMMAND "${PLATFORMHELPERS_DEBIAN_PYTHON}" "${PROJECT_SOURCE_DIR}/cmake/pe_checksum.py"
                             "$<TARGET_FILE:${target}>"
                     COMMENT "Removing DWARF from $<TARGET_FILE_NAME:${target}>, then writing its PE checksum")
endfunction()

# The path of a shipped module's PDB.
function(platformhelpers_pdb_file target variable)
  set(${variable} "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb" PARENT_SCOPE)
endfunction()

# The checksum is pefile's (Debian's python3-pefile), which only Debian's own interpreter imports: the first
# python3 on the path may be another.
find_program(PLATFORMHELPERS_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# mingw-w64: CodeView debug information rather than DWARF, for the translation units of shipped modules,
# without the compiler's command line (which names the folders it ran in).
if(NOT MSVC)
  add_library(platformhelpers_codeview INTERFACE)
  target_compile_options(platformhelpers_codeview INTERFACE -gcodeview -gno-codeview-command-line)
endif()

# The C++ runtime DLLs the toolchain names for modules to have beside them (PLATFORMHELPERS_RUNTIME_DLLS) are
# staged, tested and shipped as copies in runtime/ without their DWARF and COFF symbol table, which no Windows
# debugger reads (libstdc++-6.dll is 23.7 MB with them, 1.9 MB without). The toolchain's strip
# (PLATFORMHELPERS_RUNTIME_STRIP) writes the copies; the time stamp in their PE header is the original's
# (strip takes it from SOURCE_DATE_EPOCH, else from the clock), so they are as reproducible as the originals;
# and strip writes their PE checksum anew, as the link of our own modules does not (the release check of the
# archive holds every module to a correct one: tests/reproducible/check-archive.py). The originals, which the
# third-party notices trace to their packages, stay in PLATFORMHELPERS_REDISTRIBUTED_FROM.
set(PLATFORMHELPERS_REDISTRIBUTED_FROM ${PLATFORMHELPERS_RUNTIME_DLLS})
if(PLATFORMHELPERS_RUNTIME_DLLS AND PLATFORMHELPERS_RUNTIME_STRIP)
  set(stripped_runtime)
  foreach(original IN LISTS PLATFORMHELPERS_RUNTIME_DLLS)
    get_filename_component(name "${original}" NAME)
    set(copy "${PROJECT_BINARY_DIR}/runtime/${name}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    if(NOT EXISTS "${copy}" OR "${original}" IS_NEWER_THAN "${copy}")
      # TimeDateStamp: 4 bytes, little-endian, 8 bytes into the PE header, whose offset is at 0x3C.
      file(READ "${original}" header_offset OFFSET 60 LIMIT 4 HEX)
      string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" header_offset "${header_offset}")
      math(EXPR stamp_offset "${header_offset} + 8")
      file(READ "${original}" stamp OFFSET ${stamp_offset} LIMIT 4 HEX)
      string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" stamp "${stamp}")
      math(EXPR stamp "${stamp}")
      file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/runtime")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${stamp}"
                              "${PLATFORMHELPERS_RUNTIME_STRIP}" --strip-all -o "${copy}" "${original}"
                      RESULT_VARIABLE result ERROR_VARIABLE error)
      if(NOT result EQUAL 0)
        file(REMOVE "${copy}")
        message(FATAL_ERROR "${PLATFORMHELPERS_RUNTIME_STRIP} could not strip ${original}: ${error}")
      endif()
    endif()
    list(APPEND stripped_runtime "${copy}")
  endforeach()
  set(PLATFORMHELPERS_RUNTIME_DLLS ${stripped_runtime})
endif()
