# Cross build for 64-bit Windows on x64 in the MSVC ABI (preset windows-msvc): what differs from the other
# architectures; the rest is windows-msvc-clang.cmake.
set(msvc_target x86_64-pc-windows-msvc)
set(msvc_processor AMD64)
set(mingw_sysroot "/usr/x86_64-w64-mingw32")
set(dlltool_machine i386:x86-64)
set(standin_toolchain "${CMAKE_CURRENT_LIST_DIR}/x86_64-w64-mingw32-clang.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/windows-msvc-clang.cmake")
