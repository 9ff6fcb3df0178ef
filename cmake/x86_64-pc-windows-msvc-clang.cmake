# Cross build for 64-bit Windows in the MSVC ABI, for hosts built by MSVC: clang 16 in MSVC mode (clang-cl)
# and lld-link 16, on mingw-w64's Windows headers, with no MSVC and no Windows SDK.
#
# MSVC's C++ standard library and its static runtime are not on these machines. What stands in for them sits
# in src/freestanding-msvc/ and only this toolchain sees it: the smallest freestanding subset of the standard
# headers the library and its hosts use (include/), and the few pieces of the static runtime that modules
# need (runtime/: the stack cookie, its check and initialisation, the type_info vtable, the entry points, the
# stack probe),
# built here into a static library. Modules import the C++ runtime from vcruntime140.dll and the C runtime
# from the Universal C Runtime, as an MSVC /MD program does. An MSVC toolchain with its own headers and
# runtime builds the same sources without any of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(msvc_target x86_64-pc-windows-msvc)
set(mingw_sysroot "/usr/x86_64-w64-mingw32")
set(freestanding "${CMAKE_CURRENT_LIST_DIR}/../src/freestanding-msvc")
cmake_path(NORMAL_PATH freestanding)
set(toolchain_dir "${CMAKE_BINARY_DIR}/toolchain")

# Debian's clang 16 has no clang-cl of its own; clang takes its cl mode from the name it is run by.
set(clang_cl "${toolchain_dir}/clang-cl")
if(NOT EXISTS "${clang_cl}")
  file(MAKE_DIRECTORY "${toolchain_dir}")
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
set(PLATFORMHELPERS_READOBJ llvm-readobj-16 CACHE FILEPATH "Reads PE headers, for the contract test")
# The toolchain has no complete runtime until the static library below exists, so CMake's own checks
# compile without linking.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Headers: the freestanding subset first, then mingw-w64's Windows and C headers (in UCRT mode). The
# objects name no default libraries (/Zl); every module links the runtime below and nothing else.
set(include_flags "-fgnuc-version=12 /imsvc ${freestanding}/include /imsvc ${mingw_sysroot}/include -D_UCRT /Zl")
set(CMAKE_C_FLAGS_INIT "${include_flags}")
set(CMAKE_CXX_FLAGS_INIT "${include_flags}")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")

set(static_runtime "${toolchain_dir}/msvc_static_runtime.lib")
set(vcruntime_import "${toolchain_dir}/vcruntime140.lib")
set(runtime_libraries
    "\"${static_runtime}\" \"${vcruntime_import}\" \"${mingw_sysroot}/lib/libucrt.a\" \"${mingw_sysroot}/lib/libkernel32.a\"")
set(CMAKE_C_STANDARD_LIBRARIES "${runtime_libraries}" CACHE STRING "Libraries every C target links")
set(CMAKE_CXX_STANDARD_LIBRARIES "${runtime_libraries}" CACHE STRING "Libraries every C++ target links")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "/NODEFAULTLIB /MANIFEST:NO")
endforeach()

# The runtime, built when the toolchain is first read for a build tree (CMake's own checks need none).
file(GLOB runtime_sources "${freestanding}/runtime/*.cpp")
set(runtime_stale FALSE)
foreach(source IN LISTS runtime_sources ITEMS "${freestanding}/runtime/vcruntime140.def")
  if(NOT EXISTS "${static_runtime}" OR "${source}" IS_NEWER_THAN "${static_runtime}")
    set(runtime_stale TRUE)
  endif()
endforeach()
if(runtime_stale AND NOT CMAKE_IN_TRY_COMPILE)
  set(objects "")
  foreach(source IN LISTS runtime_sources)
    get_filename_component(name "${source}" NAME_WE)
    separate_arguments(flags NATIVE_COMMAND "${include_flags}")
    execute_process(
      COMMAND "${clang_cl}" --target=${msvc_target} ${flags} /nologo /c /O2 /GS- /EHsc /std:c++20
              "/Fo${toolchain_dir}/${name}.obj" -- "${source}"
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "building the MSVC runtime stand-in failed: ${source}")
    endif()
    list(APPEND objects "${toolchain_dir}/${name}.obj")
  endforeach()
  execute_process(COMMAND llvm-lib-16 /nologo "/out:${static_runtime}" ${objects} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND llvm-dlltool-16 -m i386:x86-64 -d "${freestanding}/runtime/vcruntime140.def"
                          -l "${vcruntime_import}" COMMAND_ERROR_IS_FATAL ANY)
endif()

set(PLATFORMHELPERS_MSVC_RUNTIME_STAND_IN ON CACHE BOOL "This toolchain has no MSVC runtime of its own")

set(CMAKE_FIND_ROOT_PATH "${mingw_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages for the target may be installed anywhere (a host finds PlatformHelpers in its install prefix).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
