# Tests of the GNU-ABI DLL under Wine, in the private prefixes of prefixes.cmake (own: Wine's runtime;
# standin: ApiInformation registered to the stand-in's class module beside the hosts). Included from
# tests/CMakeLists.txt, which gives windows11_sources and platformhelpers_machine_tests.
set(host_dir "${PLATFORMHELPERS_TEST_HOST_DIR}")

# The hosts' folder: the DLL and what it needs, beside them.
add_custom_target(testhost_dlls
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PlatformHelpers>" ${PLATFORMHELPERS_RUNTIME_DLLS}
          "${host_dir}"
  DEPENDS PlatformHelpers)

include("${CMAKE_CURRENT_LIST_DIR}/prefixes.cmake")

platformhelpers_machine_tests(windows11_tests
  SOURCES ${windows11_sources} wine/wine_standin_tests.cpp wine/faulty_platform_tests.cpp
          wine/stack_cookie_tests.cpp wine/thread_identity_tests.cpp
  PROPERTIES ${in_standin_prefix})
# The host catches structured exceptions with __try/__except, as MSVC-built hosts do.
set_source_files_properties(wine/faulty_platform_tests.cpp PROPERTIES COMPILE_OPTIONS
  "-fms-extensions;-Wno-language-extension-token")
platformhelpers_machine_tests(windows10_tests OWN_MAIN SOURCES machines/windows10_tests.cpp PROPERTIES ${in_standin_prefix})
platformhelpers_machine_tests(wine_runtime_tests SOURCES wine/wine_runtime_tests.cpp PROPERTIES ${in_own_prefix})
# A host built with the platform's projection (tests/projection: its header as the tests declare it).
platformhelpers_machine_tests(foreign_projection_tests SOURCES foreign_projection_tests.cpp
  foreign_projection_other.cpp PROPERTIES ${in_standin_prefix})
target_include_directories(foreign_projection_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/projection")
# A host that holds both declarations, one in each of two units.
include("${PROJECT_SOURCE_DIR}/tests/projection/mixed-declarations.cmake")
platformhelpers_mixed_declarations_hosts(PROPERTIES ${in_standin_prefix})

# What the cases run in a process of their own (child.cpp), and the modules whose stack cookies they read
# (cookie_probe.cpp), each with the probe's entry point in place of the runtime's.
add_executable(platformhelpers-test-child "${CMAKE_CURRENT_LIST_DIR}/child.cpp")
target_include_directories(platformhelpers-test-child PRIVATE "${PROJECT_SOURCE_DIR}/tests"
                                                              "${PROJECT_SOURCE_DIR}/src/standin")
target_link_libraries(platformhelpers-test-child PRIVATE PlatformHelpers::PlatformHelpers)
add_library(cookie-probe-loader SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp")
target_link_libraries(cookie-probe-loader PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
add_library(cookie-probe-runtime SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp"
                                        "${PROJECT_SOURCE_DIR}/src/module/StackGuard.cpp")
target_compile_definitions(cookie-probe-runtime PRIVATE COOKIE_PROBE_SEEDS)
foreach(module IN ITEMS cookie-probe-loader cookie-probe-runtime)
  set_target_properties(${module} PROPERTIES PREFIX "")
  target_link_options(${module} PRIVATE -nostartfiles "LINKER:--entry=CookieProbeEntry")
endforeach()
foreach(target IN ITEMS platformhelpers-test-child cookie-probe-loader cookie-probe-runtime)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
  add_dependencies(windows11_tests ${target})
endforeach()

# Binding by decorated name, on Wine's own runtime and on the stand-in's classes.
add_executable(bind-by-name "${CMAKE_CURRENT_LIST_DIR}/bind_by_name.cpp")
target_include_directories(bind-by-name PRIVATE "${PROJECT_SOURCE_DIR}/tests")
set_target_properties(bind-by-name PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
add_dependencies(bind-by-name testhost_dlls standin)
set(zeros "BrushContinuous 0\nEraserContinuous 0\nGalaxyPenContinuous 0\nInkContinuous 0\nMarkerContinuous 0\nPencilContinuous 0\n")
add_test(NAME wine.bind-by-name.own COMMAND bind-by-name)
set_tests_properties(wine.bind-by-name.own PROPERTIES ${in_own_prefix}
  PASS_REGULAR_EXPRESSION "^IsRunningWin11 false\n${zeros}haptics module loaded: no\n$")
add_test(NAME wine.bind-by-name.standin COMMAND bind-by-name)
set_tests_properties(wine.bind-by-name.standin PROPERTIES ${in_standin_prefix}
  PASS_REGULAR_EXPRESSION "^IsRunningWin11 true\nBrushContinuous 4111\nEraserContinuous 4112\nGalaxyPenContinuous 4113\nInkContinuous 4107\nMarkerContinuous 4109\nPencilContinuous 4108\nhaptics module loaded: yes\n$")

# The staged folder, as a user copies it: the probe on Wine's own runtime.
string(REPLACE ";" "|" probe_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME wine.probe.usage COMMAND "${CMAKE_COMMAND}" "-DPROBE=$<TARGET_FILE:platformhelpers-probe>"
                                "-DEMULATOR=${probe_emulator}" -P "${PROJECT_SOURCE_DIR}/tests/probe-usage.cmake")
set_tests_properties(wine.probe.usage PROPERTIES ${in_own_prefix})
add_test(NAME wine.probe COMMAND platformhelpers-probe)
set_tests_properties(wine.probe PROPERTIES ${in_own_prefix} PASS_REGULAR_EXPRESSION
  "IsRunningWin11 +false\nBrushContinuous +0x0000\nEraserContinuous +0x0000\nGalaxyPenContinuous +0x0000\nInkContinuous +0x0000\nMarkerContinuous +0x0000\nPencilContinuous +0x0000\n")
