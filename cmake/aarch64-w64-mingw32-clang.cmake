# Cross build for Windows on ARM64 in the GNU ABI: clang 16 and lld 16 on the ARM64 set-up's aarch64-w64-mingw32
# sysroot (scripts/setup-arm64.sh), with LLVM's compiler-rt builtins and its C++ runtime (libc++ with libc++abi
# inside, libunwind), as DLLs so exceptions cross module boundaries. Debian has no aarch64 mingw GCC, so this
# runtime is libc++, not libstdc++: it builds the stand-in's class modules for the ARM64 MSVC-ABI flavour's
# tests, and is no flavour of the library for hosts.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(PLATFORMHELPERS_ARM64_ENV "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-env" CACHE PATH
    "The ARM64 set-up made by scripts/setup-arm64.sh")
cmake_path(NORMAL_PATH PLATFORMHELPERS_ARM64_ENV)
set(mingw_triple aarch64-w64-mingw32)
set(mingw_sysroot "${PLATFORMHELPERS_ARM64_ENV}/sysroot")

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET ${mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triple})
set(CMAKE_RC_COMPILER llvm-windres-16)
set(CMAKE_RC_FLAGS_INIT "--target=${mingw_triple}")
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_OBJCOPY llvm-objcopy-16 CACHE FILEPATH "")
set(PLATFORMHELPERS_DLLTOOL llvm-dlltool-16 CACHE FILEPATH "Writes import libraries from module-definition files")
set(PLATFORMHELPERS_READOBJ llvm-readobj-16 CACHE FILEPATH "Reads PE headers, for the contract test")

# clang finds libc++'s headers and the import libraries in the sysroot; the set-up's own clang resource folder
# holds the compiler-rt builtins for this target (the system's is not written to).
set(CMAKE_SYSROOT "${mingw_sysroot}")
set(CMAKE_C_FLAGS_INIT "-resource-dir=${PLATFORMHELPERS_ARM64_ENV}/clang-resource")
set(CMAKE_CXX_FLAGS_INIT "-resource-dir=${PLATFORMHELPERS_ARM64_ENV}/clang-resource -stdlib=libc++")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -rtlib=compiler-rt -unwindlib=libunwind")
endforeach()

set(CMAKE_FIND_ROOT_PATH "${mingw_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The DLLs a program built here needs beside it.
set(PLATFORMHELPERS_RUNTIME_DLLS "${mingw_sysroot}/bin/libc++.dll" "${mingw_sysroot}/bin/libunwind.dll"
    CACHE STRING "C++ runtime DLLs deployed beside the modules")
