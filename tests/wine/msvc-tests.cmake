# Tests of the MSVC-ABI DLL under Wine, by MSVC-ABI hosts, on the same stand-in as the GNU flavour's (its
# class modules GNU-built, src/standin) and in the same private prefixes (prefixes.cmake).
set(host_dir "${PLATFORMHELPERS_TEST_HOST_DIR}")

# The hosts' folder: the DLL beside the stand-in's class modules (which the GNU-built sub-build of the
# stand-in lays out there, with the C++ runtime they need).
add_custom_target(testhost_dlls
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PlatformHelpers>" "${host_dir}"
  DEPENDS PlatformHelpers standin)

include("${CMAKE_CURRENT_LIST_DIR}/prefixes.cmake")

# A host of the harness (msvc_host_tests.cpp, among SOURCES) with the cases every harness compiles (case.h),
# in the Wine prefix PREFIX ("standin" or "own") that makes its machine, as each GoogleTest executable of the
# GNU flavour has its machine. Every case it lists (after each build, as GoogleTest's discovery does) is a
# test, under GoogleTest's name with "wine.msvc." before it.
#   platformhelpers_msvc_test_host(TARGET PREFIX SOURCES file...)
string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
string(REPLACE ";" "|" own_properties "${in_own_prefix}")
string(REPLACE ";" "|" standin_properties "${in_standin_prefix}")
function(platformhelpers_msvc_test_host host prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES")
  add_executable(${host} ${arg_SOURCES})
  target_compile_definitions(${host} PRIVATE PLATFORMHELPERS_TEST_HOST "PLATFORMHELPERS_TEST_HOST_PREFIX=\"${prefix}\"")
  target_include_directories(${host} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src/standin")
  target_link_libraries(${host} PRIVATE PlatformHelpers::PlatformHelpers)
  set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
  add_dependencies(${host} testhost_dlls)
  set(cases_file "${CMAKE_CURRENT_BINARY_DIR}/${host}-cases.cmake")
  add_custom_command(TARGET ${host} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DHOST=$<TARGET_FILE:${host}>" "-DEMULATOR=${emulator}"
            "-DOUTPUT=${cases_file}" -DNAME_PREFIX=wine.msvc. "-DPROPERTIES_own=${own_properties}"
            "-DPROPERTIES_standin=${standin_properties}" -P "${PROJECT_SOURCE_DIR}/tests/wine/host-cases.cmake"
    COMMENT "Listing the cases of ${host}" VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${cases_file}")
endfunction()

# One host per machine as in the GNU flavour: the simulated Windows 11 (windows11_sources, from
# tests/CMakeLists.txt, and the Wine cases) and Wine's own runtime.
platformhelpers_msvc_test_host(msvc-host-tests standin SOURCES "${CMAKE_CURRENT_LIST_DIR}/msvc_host_tests.cpp"
  ${windows11_sources} "${CMAKE_CURRENT_LIST_DIR}/wine_standin_tests.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/faulty_platform_tests.cpp" "${CMAKE_CURRENT_LIST_DIR}/stack_cookie_tests.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/thread_identity_tests.cpp" "${CMAKE_CURRENT_LIST_DIR}/msvc_stack_overrun_tests.cpp")
platformhelpers_msvc_test_host(msvc-wine-runtime-tests own SOURCES "${CMAKE_CURRENT_LIST_DIR}/msvc_host_tests.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/wine_runtime_tests.cpp")
# A host built with the platform's projection (tests/projection: its header as the tests declare it), with
# the cases the GNU flavour's foreign_projection_tests runs.
platformhelpers_msvc_test_host(msvc-foreign-projection standin SOURCES "${CMAKE_CURRENT_LIST_DIR}/msvc_host_tests.cpp"
  foreign_projection_tests.cpp foreign_projection_other.cpp)
target_include_directories(msvc-foreign-projection PRIVATE "${PROJECT_SOURCE_DIR}/tests/projection")
# A host that holds both declarations, one in each of two units.
include("${PROJECT_SOURCE_DIR}/tests/projection/mixed-declarations.cmake")
platformhelpers_mixed_declarations_hosts()

# What the cases run in a process of their own (child.cpp).
add_executable(platformhelpers-test-child "${CMAKE_CURRENT_LIST_DIR}/child.cpp")
target_include_directories(platformhelpers-test-child PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src/standin")
target_link_libraries(platformhelpers-test-child PRIVATE PlatformHelpers::PlatformHelpers)
set_target_properties(platformhelpers-test-child PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
add_dependencies(platformhelpers-test-child testhost_dlls)
add_dependencies(msvc-host-tests platformhelpers-test-child)

# Modules built as the library is, for the checks of the stack cookie: one that overruns a buffer of its own,
# and the two probes of cookie_probe.cpp, each with the probe's entry point in place of the runtime's.
add_library(stack-overrun SHARED "${CMAKE_CURRENT_LIST_DIR}/stack_overrun.cpp")
target_link_libraries(stack-overrun PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
add_library(cookie-probe-loader SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp")
target_link_libraries(cookie-probe-loader PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
add_library(cookie-probe-runtime SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp")
target_compile_definitions(cookie-probe-runtime PRIVATE COOKIE_PROBE_SEEDS)
foreach(module IN ITEMS stack-overrun cookie-probe-loader cookie-probe-runtime)
  set_target_properties(${module} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
  add_dependencies(msvc-host-tests ${module})
endforeach()
target_link_options(cookie-probe-loader PRIVATE /ENTRY:CookieProbeEntry)
target_link_options(cookie-probe-runtime PRIVATE /ENTRY:CookieProbeEntry)

# The staged folder, as a user copies it: the MSVC-ABI probe on Wine's own runtime.
string(REPLACE ";" "|" probe_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME wine.msvc.probe.usage COMMAND "${CMAKE_COMMAND}" "-DPROBE=$<TARGET_FILE:platformhelpers-probe>"
                                "-DEMULATOR=${probe_emulator}" -P "${PROJECT_SOURCE_DIR}/tests/probe-usage.cmake")
set_tests_properties(wine.msvc.probe.usage PROPERTIES ${in_own_prefix})
add_test(NAME wine.msvc.probe COMMAND platformhelpers-probe)
set_tests_properties(wine.msvc.probe PROPERTIES ${in_own_prefix} PASS_REGULAR_EXPRESSION
  "IsRunningWin11 +false\nBrushContinuous +0x0000\nEraserContinuous +0x0000\nGalaxyPenContinuous +0x0000\nInkContinuous +0x0000\nMarkerContinuous +0x0000\nPencilContinuous +0x0000\n")
