# What a shipped Windows module carries, besides its code:
#   - a version resource (VERSIONINFO) made from the project's version, compiled by the toolchain's
#     resource compiler (llvm-rc, or llvm-windres for mingw-w64);
#   - its symbols in a PDB beside it, written by lld (CodeView debug information; for mingw-w64 instead of
#     DWARF inside the module, which Windows debuggers and crash-dump tools cannot read), and a CodeView
#     record in its debug directory that names the PDB by file name only, as MSVC's /PDBALTPATH:%_PDB% does:
#     no build machine's folder reaches a shipped file.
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
    # The mingw-w64 runtime's archives bring DWARF of their own, which lld keeps beside the PDB: the module
    # sheds it after the link (the debug directory and its CodeView record stay as they are).
    add_custom_command(TARGET ${target} POST_BUILD COMMAND "${CMAKE_OBJCOPY}" --strip-debug "$<TARGET_FILE:${target}>"
                       COMMENT "Removing DWARF from $<TARGET_FILE_NAME:${target}>")
  endif()
endfunction()

# The path of a shipped module's PDB.
function(platformhelpers_pdb_file target variable)
  set(${variable} "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb" PARENT_SCOPE)
endfunction()

# mingw-w64: CodeView debug information rather than DWARF, for the translation units of shipped modules,
# without the compiler's command line (which names the folders it ran in).
if(NOT MSVC)
  add_library(platformhelpers_codeview INTERFACE)
  target_compile_options(platformhelpers_codeview INTERFACE -gcodeview -gno-codeview-command-line)
endif()
