# Tests of the GNU-ABI DLL under Wine, in the private prefixes of prefixes.cmake (own: Wine's runtime;
# standin: ApiInformation registered to the stand-in's class module beside the hosts).
set(host_dir "${PLATFORMHELPERS_TEST_HOST_DIR}")

target_sources(platformhelpers_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/wine_tests.cpp"
                                             "${CMAKE_CURRENT_LIST_DIR}/faulty_platform_tests.cpp")
# The host catches structured exceptions with __try/__except, as MSVC-built hosts do.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/faulty_platform_tests.cpp" PROPERTIES COMPILE_OPTIONS -fms-extensions)
# How a failed stack check ends the process: a fast fail, STATUS_STACK_BUFFER_OVERRUN.
target_compile_definitions(platformhelpers_tests PRIVATE PLATFORMHELPERS_STACK_CHECK_FAILURE=0xC0000409u)
set_target_properties(platformhelpers_tests foreign_projection_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")

add_executable(platformhelpers-overrun-child "${CMAKE_CURRENT_LIST_DIR}/overrun_child.cpp")
target_include_directories(platformhelpers-overrun-child PRIVATE "${PROJECT_SOURCE_DIR}/src/standin")
target_link_libraries(platformhelpers-overrun-child PRIVATE PlatformHelpers::PlatformHelpers)
set_target_properties(platformhelpers-overrun-child PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
add_dependencies(platformhelpers_tests platformhelpers-overrun-child)

add_executable(bind-by-name "${CMAKE_CURRENT_LIST_DIR}/bind_by_name.cpp")
set_target_properties(bind-by-name PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")

# The hosts' folder: the DLL and what it needs, beside them.
add_custom_target(testhost_dlls
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PlatformHelpers>" ${PLATFORMHELPERS_RUNTIME_DLLS}
          "${host_dir}"
  DEPENDS PlatformHelpers)
add_dependencies(platformhelpers_tests testhost_dlls)
add_dependencies(foreign_projection_tests testhost_dlls)
add_dependencies(bind-by-name testhost_dlls standin)

include("${CMAKE_CURRENT_LIST_DIR}/prefixes.cmake")

# The first run under Wine makes the discovery prefix, which takes a few seconds.
gtest_discover_tests(platformhelpers_tests TEST_FILTER "-Windows10.*:WineRuntime.*" DISCOVERY_TIMEOUT 120 PROPERTIES ${standin})
gtest_discover_tests(platformhelpers_tests TEST_FILTER "WineRuntime.*" DISCOVERY_TIMEOUT 120 PROPERTIES ${own})
gtest_discover_tests(foreign_projection_tests DISCOVERY_TIMEOUT 120 PROPERTIES ${standin})
gtest_add_tests(TARGET platformhelpers_tests SOURCES windows10_tests.cpp TEST_LIST windows10_tests)
set_tests_properties(${windows10_tests} PROPERTIES ENVIRONMENT "WINEPREFIX=${prefixes}/standin;STANDIN_WINDOWS_VERSION=10"
                     FIXTURES_REQUIRED wine.standin LABELS wine)

# Binding by decorated name, on Wine's own runtime and on the stand-in's classes.
set(zeros "BrushContinuous 0\nEraserContinuous 0\nGalaxyPenContinuous 0\nInkContinuous 0\nMarkerContinuous 0\nPencilContinuous 0\n")
add_test(NAME wine.bind-by-name.own COMMAND bind-by-name)
set_tests_properties(wine.bind-by-name.own PROPERTIES ${own}
  PASS_REGULAR_EXPRESSION "^IsRunningWin11 false\n${zeros}haptics module loaded: no\n$")
add_test(NAME wine.bind-by-name.standin COMMAND bind-by-name)
set_tests_properties(wine.bind-by-name.standin PROPERTIES ${standin}
  PASS_REGULAR_EXPRESSION "^IsRunningWin11 true\nBrushContinuous 4111\nEraserContinuous 4112\nGalaxyPenContinuous 4113\nInkContinuous 4107\nMarkerContinuous 4109\nPencilContinuous 4108\nhaptics module loaded: yes\n$")

# The staged folder, as a user copies it: the probe on Wine's own runtime.
add_test(NAME wine.probe COMMAND platformhelpers-probe)
set_tests_properties(wine.probe PROPERTIES ${own} PASS_REGULAR_EXPRESSION
  "IsRunningWin11 +false\nBrushContinuous +0x0000\nEraserContinuous +0x0000\nGalaxyPenContinuous +0x0000\nInkContinuous +0x0000\nMarkerContinuous +0x0000\nPencilContinuous +0x0000\n")
