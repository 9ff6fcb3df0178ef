# Tests of the MSVC-ABI DLL under Wine, by MSVC-ABI hosts, on the same stand-in as the GNU flavour's (its class
# modules GNU-built, src/standin) and in the same private prefixes (prefixes.cmake).
set(host_dir "${PROJECT_BINARY_DIR}/testhost")

add_executable(msvc-host-tests "${CMAKE_CURRENT_LIST_DIR}/msvc_host_tests.cpp")
add_executable(msvc-foreign-projection "${CMAKE_CURRENT_LIST_DIR}/msvc_foreign_projection.cpp")
foreach(host IN ITEMS msvc-host-tests msvc-foreign-projection)
  target_include_directories(${host} PRIVATE "${PROJECT_SOURCE_DIR}/src/standin")
  target_link_libraries(${host} PRIVATE PlatformHelpers::PlatformHelpers)
  set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")
  add_dependencies(${host} testhost_dlls)
endforeach()

# A module built as the library is, for the stack-cookie check.
add_library(stack-overrun SHARED "${CMAKE_CURRENT_LIST_DIR}/stack_overrun.cpp")
target_link_libraries(stack-overrun PRIVATE platformhelpers_hardening platformhelpers_module_runtime)
set_target_properties(stack-overrun PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host_dir}")

# The hosts' folder: the DLL, and the stand-in's class modules with the C++ runtime they need.
add_custom_target(testhost_dlls
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PlatformHelpers>" "${host_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PLATFORMHELPERS_STANDIN_MODULE_DIR}" "${host_dir}"
  DEPENDS PlatformHelpers standin)

include("${CMAKE_CURRENT_LIST_DIR}/prefixes.cmake")

add_test(NAME wine.msvc.wine-runtime COMMAND msvc-host-tests wine-runtime)
set_tests_properties(wine.msvc.wine-runtime PROPERTIES ${own})
foreach(case IN ITEMS standin-classes concurrent-first-callers-wait a-waiter-takes-over-after-a-failure
                      nested-evaluation bind-by-decorated-name stack-cookie-is-randomised
                      stack-overrun-ends-the-process)
  add_test(NAME wine.msvc.${case} COMMAND msvc-host-tests ${case})
  set_tests_properties(wine.msvc.${case} PROPERTIES ${standin})
endforeach()

# The whole failure table, each row through both frames and with the retry: the code, and the type an MSVC
# host catches.
foreach(row IN ITEMS "80070005 hresult_access_denied" "8001010E hresult_wrong_thread"
                     "80004001 hresult_not_implemented" "80070057 hresult_invalid_argument"
                     "8000000B hresult_out_of_bounds" "80004002 hresult_no_interface"
                     "80040111 hresult_class_not_available" "80040154 hresult_class_not_registered"
                     "8000000C hresult_changed_state" "8000000E hresult_illegal_method_call"
                     "8000000D hresult_illegal_state_change" "80000018 hresult_illegal_delegate_assignment"
                     "800704C7 hresult_canceled" "80004005 hresult_error" "800401F0 hresult_error"
                     "8007000E std::bad_alloc")
  string(REGEX MATCH "^[0-9A-F]+" code "${row}")
  add_test(NAME wine.msvc.failure-table.${code} COMMAND msvc-host-tests failure-table "${row}")
  set_tests_properties(wine.msvc.failure-table.${code} PROPERTIES ${standin})
endforeach()

# A faulty platform: class modules that write past their out-values, structured exceptions inside platform
# calls, a vectored exception handler that calls the library.
foreach(site IN ITEMS "contract-query IsApiContractPresent IsRunningWin11" "getter BrushContinuous BrushContinuous"
                      "dll-get-activation-factory Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms BrushContinuous")
  string(REPLACE " " ";" site "${site}")
  list(GET site 0 name)
  list(GET site 1 where)
  list(GET site 2 call)
  foreach(bytes IN ITEMS 10 34 96)
    add_test(NAME wine.msvc.overrun.${name}.${bytes} COMMAND msvc-host-tests overrun "${where} ${bytes} ${call}")
    set_tests_properties(wine.msvc.overrun.${name}.${bytes} PROPERTIES ${standin})
  endforeach()
endforeach()
foreach(source IN ITEMS contract-query nested-contract-query getter dll-get-activation-factory
                        access-violation-in-a-getter)
  add_test(NAME wine.msvc.structured-exception.${source} COMMAND msvc-host-tests structured-exception ${source})
  set_tests_properties(wine.msvc.structured-exception.${source} PROPERTIES ${standin})
endforeach()
add_test(NAME wine.msvc.vectored-handler COMMAND msvc-host-tests vectored-handler)
set_tests_properties(wine.msvc.vectored-handler PROPERTIES ${standin} TIMEOUT 120)

add_test(NAME wine.msvc.foreign-projection COMMAND msvc-foreign-projection)
set_tests_properties(wine.msvc.foreign-projection PROPERTIES ${standin})

# The staged folder, as a user copies it: the MSVC-ABI probe on Wine's own runtime.
add_test(NAME wine.msvc.probe COMMAND platformhelpers-probe)
set_tests_properties(wine.msvc.probe PROPERTIES ${own} PASS_REGULAR_EXPRESSION
  "IsRunningWin11 +false\nBrushContinuous +0x0000\nEraserContinuous +0x0000\nGalaxyPenContinuous +0x0000\nInkContinuous +0x0000\nMarkerContinuous +0x0000\nPencilContinuous +0x0000\n")
