# What the Windows test hosts of both ABIs have beside them under Wine, described once: the hosts' folder with
# the DLL, the private prefixes of prefixes.cmake (own: Wine's runtime; standin: ApiInformation registered to
# the stand-in's class module beside the hosts), the programs and modules the Wine cases run or read, and the
# tests that are programs rather than cases. The hosts themselves are the case sets (case-sets.cmake).
# Included from tests/CMakeLists.txt before them.
set(host_dir "${PLATFORMHELPERS_TEST_HOST_DIR}")

# The hosts' folder: the DLL and the C++ runtime it needs, beside the stand-in's class modules (in the MSVC
# ABI the GNU-built sub-build of the stand-in lays those out there, with the C++ runtime they need).
add_custom_target(testhost_dlls
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PlatformHelpers>" ${PLATFORMHELPERS_RUNTIME_DLLS}
          "${host_dir}"
  DEPENDS PlatformHelpers standin)

include("${CMAKE_CURRENT_LIST_DIR}/prefixes.cmake")

# The probe's output on Wine's own runtime, where ApiInformation answers every contract as absent.
set(PLATFORMHELPERS_PROBE_ON_WINE_RUNTIME
    "IsRunningWin11 +false\nBrushContinuous +0x0000\nEraserContinuous +0x0000\nGalaxyPenContinuous +0x0000\nInkContinuous +0x0000\nMarkerContinuous +0x0000\nPencilContinuous +0x0000\n")

# The host catches structured exceptions with __try/__except, as MSVC-built hosts do.
if(NOT MSVC)
  set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/wine/faulty_platform_tests.cpp"
    PROPERTIES COMPILE_OPTIONS "-fms-extensions;-Wno-language-extension-token")
endif()

# What the cases run in a process of their own (child.cpp), and the modules whose stack cookies they read
# (cookie_probe.cpp), each with the probe's entry point in place of the runtime's; in the MSVC ABI also a
# module that overruns a buffer of its own, built as the library is (stack_overrun.cpp), and the host of the
# other ABI (wrong_abi_host.cpp), which the GNU-built sub-build of the stand-in builds.
add_executable(platformhelpers-test-child "${CMAKE_CURRENT_LIST_DIR}/child.cpp")
target_include_directories(platformhelpers-test-child PRIVATE "${PROJECT_SOURCE_DIR}/tests"
                                                              "${PROJECT_SOURCE_DIR}/src/standin")
target_link_libraries(platformhelpers-test-child PRIVATE PlatformHelpers::PlatformHelpers)
add_dependencies(platformhelpers-test-child testhost_dlls)
add_library(cookie-probe-loader SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp")
target_link_libraries(cookie-probe-loader PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
set(modules cookie-probe-loader cookie-probe-runtime)
if(MSVC)
  add_library(cookie-probe-runtime SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp")
  add_library(stack-overrun SHARED "${CMAKE_CURRENT_LIST_DIR}/stack_overrun.cpp")
  target_link_libraries(stack-overrun PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
  list(APPEND modules stack-overrun)
  foreach(module IN ITEMS cookie-probe-loader cookie-probe-runtime)
    target_link_options(${module} PRIVATE /ENTRY:CookieProbeEntry)
  endforeach()
  set(platformhelpers_msvc_helpers stack-overrun)
else()
  add_library(cookie-probe-runtime SHARED "${CMAKE_CURRENT_LIST_DIR}/cookie_probe.cpp"
                                          "${PROJECT_SOURCE_DIR}/src/module/StackGuard.cpp")
  foreach(module IN ITEMS cookie-probe-loader cookie-probe-runtime)
    set_target_properties(${module} PROPERTIES PREFIX "")
    target_link_options(${module} PRIVATE -nostartfiles "LINKER:--entry=CookieProbeEntry")
  endforeach()
endif()
target_compile_definitions(cookie-probe-runtime PRIVATE COOKIE_PROBE_SEEDS)
foreach(target IN ITEMS platformhelpers-test-child ${modules})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
endforeach()

# The staged folder, as a user copies it: the probe on Wine's own runtime, and what it says of its usage.
if(MSVC)
  set(probe_test wine.msvc.probe)
else()
  set(probe_test wine.probe)
endif()
add_test(NAME ${probe_test}.usage COMMAND "${CMAKE_COMMAND}" "-DPROBE=$<TARGET_FILE:platformhelpers-probe>"
                                       "-DEMULATOR=${platformhelpers_emulator}" -P "${PROJECT_SOURCE_DIR}/tests/probe-usage.cmake")
set_tests_properties(${probe_test}.usage PROPERTIES ${in_own_prefix})
add_test(NAME ${probe_test} COMMAND platformhelpers-probe)
set_tests_properties(${probe_test} PROPERTIES ${in_own_prefix} PASS_REGULAR_EXPRESSION
                     "${PLATFORMHELPERS_PROBE_ON_WINE_RUNTIME}")

if(NOT MSVC)
  # Binding by decorated name, by a mingw-built host without the import library, on Wine's own runtime and on
  # the stand-in's classes.
  add_executable(bind-by-name "${CMAKE_CURRENT_LIST_DIR}/bind_by_name.cpp")
  target_include_directories(bind-by-name PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  set_target_properties(bind-by-name PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
  add_dependencies(bind-by-name testhost_dlls standin)
  # What bind-by-name prints: each export's answer, as export_names.h states the simulated Windows 11's.
  platformhelpers_waveform_answers(zeros ZEROS)
  platformhelpers_waveform_answers(windows11)
  add_test(NAME wine.bind-by-name.own COMMAND bind-by-name)
  set_tests_properties(wine.bind-by-name.own PROPERTIES ${in_own_prefix}
    PASS_REGULAR_EXPRESSION "^IsRunningWin11 false\n${zeros}haptics module loaded: no\n$")
  add_test(NAME wine.bind-by-name.standin COMMAND bind-by-name)
  set_tests_properties(wine.bind-by-name.standin PROPERTIES ${in_standin_prefix}
    PASS_REGULAR_EXPRESSION "^IsRunningWin11 true\n${windows11}haptics module loaded: yes\n$")
endif()
