# What the cross builds for Windows in the MSVC ABI share, for hosts built by MSVC: clang 16 in MSVC mode
# (clang-cl) and lld-link 16, on mingw-w64's Windows and C headers, with no MSVC and no Windows SDK. Included by
# the toolchain file of each architecture, which sets first:
#   msvc_target        the target triple (x86_64-pc-windows-msvc, aarch64-pc-windows-msvc)
#   msvc_processor     CMAKE_SYSTEM_PROCESSOR (AMD64, ARM64)
#   mingw_sysroot      the folder of mingw-w64's headers (include/) and import libraries (lib/) for it
#   dlltool_machine    what llvm-dlltool calls the machine (i386:x86-64, arm64)
#   standin_toolchain  the GNU toolchain file the stand-in's class modules are built with for the tests (they
#                      need a C++ standard library, which this toolchain has not), then what to hand it
#
# MSVC's C++ standard library and its static runtime are not on these machines. The MSVC runtime subset in
# src/msvc-runtime-subset/ takes their place: the smallest freestanding subset of the standard headers the
# library and its hosts use (include/, which this toolchain puts on every module's header path), and the few
# pieces of the static runtime that modules need (runtime/: entry points, the stack cookie, the type_info
# vtable, the stack probe), which this project builds as an ordinary target and links into each of its
# modules. A project other than this one (a host built from the installed package) links a build of it:
# PLATFORMHELPERS_MSVC_RUNTIME_SUBSET_DIR names the folder of a build of this project's subset. Modules import
# the C++ runtime from vcruntime140.dll and the C runtime from the Universal C Runtime, as an MSVC /MD program
# does. An MSVC toolchain with its own headers and runtime builds the same sources without any of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${msvc_processor})

set(runtime_subset "${CMAKE_CURRENT_LIST_DIR}/../src/msvc-runtime-subset")
cmake_path(NORMAL_PATH runtime_subset)

# Debian's clang 16 has no clang-cl of its own; clang takes its cl mode from the name it is run by.
set(clang_cl "${CMAKE_BINARY_DIR}/toolchain/clang-cl")
if(NOT EXISTS "${clang_cl}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/toolchain")
  file(CREATE_LINK /usr/bin/clang-16 "${clang_cl}" SYMBOLIC)
endif()

set(CMAKE_C_COMPILER "${clang_cl}")
set(CMAKE_CXX_COMPILER "${clang_cl}")
set(CMAKE_C_COMPILER_TARGET ${msvc_target})
set(CMAKE_CXX_COMPILER_TARGET ${msvc_target})
set(CMAKE_LINKER lld-link-16 CACHE FILEPATH "")
set(CMAKE_AR llvm-lib-16 CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-rc-16)
set(CMAKE_MT llvm-mt-16 CACHE FILEPATH "")
set(CMAKE_OBJCOPY llvm-objcopy-16 CACHE FILEPATH "")
set(PLATFORMHELPERS_DLLTOOL llvm-dlltool-16 CACHE FILEPATH "Writes import libraries from module-definition files")
set(PLATFORMHELPERS_DLLTOOL_MACHINE ${dlltool_machine} CACHE STRING "The machine llvm-dlltool writes import libraries for")
set(PLATFORMHELPERS_READOBJ llvm-readobj-16 CACHE FILEPATH "Reads PE headers, for the contract test")
# The runtime subset is built with the project, so CMake's own checks compile without linking.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Headers: the freestanding subset first, then mingw-w64's Windows and C headers (in UCRT mode). The objects
# name no default libraries (/Zl); every module links the runtime subset and the system's libraries below,
# nothing else.
set(include_flags "-fgnuc-version=12 /imsvc ${runtime_subset}/include /imsvc ${mingw_sysroot}/include -D_UCRT /Zl")
set(CMAKE_C_FLAGS_INIT "${include_flags}")
set(CMAKE_CXX_FLAGS_INIT "${include_flags}")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")

# The system's import libraries through toolchain/lib, a link to the sysroot's in the build folder, where the
# linker runs: it records each library's path in the PDB, which then does not depend on where the sysroot is.
if(NOT EXISTS "${CMAKE_BINARY_DIR}/toolchain/lib")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/toolchain")
  file(CREATE_LINK "${mingw_sysroot}/lib" "${CMAKE_BINARY_DIR}/toolchain/lib" SYMBOLIC)
endif()
set(system_libraries "toolchain/lib/libucrt.a toolchain/lib/libkernel32.a")
# A package's link interface names system libraries as MSVC does (kernel32, which the linker looks for as
# kernel32.lib on its library path): toolchain/msvc-names holds the sysroot's under those names.
foreach(library kernel32)
  if(NOT EXISTS "${CMAKE_BINARY_DIR}/toolchain/msvc-names/${library}.lib")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/toolchain/msvc-names")
    file(CREATE_LINK "${mingw_sysroot}/lib/lib${library}.a" "${CMAKE_BINARY_DIR}/toolchain/msvc-names/${library}.lib"
         SYMBOLIC)
  endif()
endforeach()
set(PLATFORMHELPERS_MSVC_RUNTIME_SUBSET_DIR "" CACHE PATH
    "For a project other than this one: the folder of a build of the MSVC runtime subset to link")
if(PLATFORMHELPERS_MSVC_RUNTIME_SUBSET_DIR)
  set(subset "${PLATFORMHELPERS_MSVC_RUNTIME_SUBSET_DIR}")
  string(PREPEND system_libraries "\"${subset}/msvc_runtime_subset.lib\" \"${subset}/vcruntime140.lib\" ")
endif()
set(CMAKE_C_STANDARD_LIBRARIES "${system_libraries}" CACHE STRING "Libraries every C target links")
set(CMAKE_CXX_STANDARD_LIBRARIES "${system_libraries}" CACHE STRING "Libraries every C++ target links")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "/NODEFAULTLIB /MANIFEST:NO /LIBPATH:toolchain/msvc-names")
endforeach()

set(PLATFORMHELPERS_MSVC_RUNTIME_SUBSET ON CACHE BOOL "This toolchain has no MSVC runtime of its own")
list(POP_FRONT standin_toolchain PLATFORMHELPERS_STANDIN_TOOLCHAIN)
set(PLATFORMHELPERS_STANDIN_ARGUMENTS ${standin_toolchain})

set(CMAKE_FIND_ROOT_PATH "${mingw_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages for the target may be installed anywhere (a host finds PlatformHelpers in its install prefix).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
