# The MSVC-ABI flavour's test hosts that only the GNU toolchain builds, in its GNU-built sub-build of the
# stand-in (PLATFORMHELPERS_STANDIN_ONLY, src/standin), laid out in the test hosts' folder with the stand-in's
# class modules and built with them (the target standin):
#   wrong-abi-host   a mingw-built host of the MSVC-ABI DLL (wrong_abi_host.cpp, run by wrong_abi_tests.cpp)
add_executable(wrong-abi-host "${CMAKE_CURRENT_LIST_DIR}/wrong_abi_host.cpp")
target_include_directories(wrong-abi-host PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src/standin"
                                                  "${PROJECT_SOURCE_DIR}/src/shared")
set_target_properties(wrong-abi-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLATFORMHELPERS_TEST_HOST_DIR}")
add_dependencies(standin wrong-abi-host)
