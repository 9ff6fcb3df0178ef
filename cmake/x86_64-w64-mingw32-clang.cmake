# Cross build for 64-bit Windows: clang 16 and lld 16 on Debian's mingw-w64 headers and CRT, with the C++
# runtime of its GCC 12 (posix threads), used as shared DLLs so exceptions cross module boundaries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw_triple x86_64-w64-mingw32)
set(mingw_gcc_dir "/usr/lib/gcc/${mingw_triple}/12-posix")
set(mingw_sysroot "/usr/${mingw_triple}")

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET ${mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triple})
set(CMAKE_RC_COMPILER llvm-windres-16)
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_OBJCOPY llvm-objcopy-16 CACHE FILEPATH "")
# GNU dlltool: its import libraries bind a symbol to another import name (`==`) with real thunks, which both
# lld and GNU ld resolve.
set(PLATFORMHELPERS_DLLTOOL x86_64-w64-mingw32-dlltool CACHE FILEPATH "Writes import libraries from module-definition files")
set(PLATFORMHELPERS_READOBJ llvm-readobj-16 CACHE FILEPATH "Reads PE headers, for the contract test")

# clang does not find the mingw GCC's libstdc++ by itself; and that libstdc++ keeps its thread-local data in
# GCC's emulated TLS, which code that uses it (std::call_once, std::async) must match.
set(CMAKE_CXX_FLAGS_INIT
    "-femulated-tls -nostdinc++ -isystem ${mingw_gcc_dir}/include/c++ -isystem ${mingw_gcc_dir}/include/c++/${mingw_triple} -isystem ${mingw_gcc_dir}/include/c++/backward")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -L${mingw_gcc_dir}")
endforeach()
# clang passes every folder of the builder's LIBRARY_PATH to the linker as -L whenever the target's
# architecture is the machine's (it takes x86_64 Linux to x86_64 Windows for a native build), and lld records
# its command line in the PDB: the PDB, and through its signature the module, would depend on that variable.
# Those folders hold the builder's Linux libraries, which a Windows link has no use for (mingw's GCC, a cross
# compiler, ignores the variable), so every link runs without it.
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env --unset=LIBRARY_PATH)
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env --unset=LIBRARY_PATH)

set(CMAKE_FIND_ROOT_PATH "${mingw_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages for the target may be installed anywhere (a host finds PlatformHelpers in its install prefix).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The DLLs a program built here needs beside it.
set(PLATFORMHELPERS_RUNTIME_DLLS
    "${mingw_gcc_dir}/libstdc++-6.dll" "${mingw_gcc_dir}/libgcc_s_seh-1.dll" "${mingw_sysroot}/lib/libwinpthread-1.dll"
    CACHE STRING "C++ runtime DLLs deployed beside the library")
# Strips copies of them (cmake/ShippedModule.cmake): llvm-objcopy 16 cannot read libstdc++-6.dll's symbols.
set(PLATFORMHELPERS_RUNTIME_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "Strips the C++ runtime DLLs that ship")

# std::mutex and std::thread sit on winpthreads with this libstdc++; every program and DLL links it.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwinpthread" CACHE STRING "Libraries every C++ target links")
