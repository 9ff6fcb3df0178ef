# The test hosts, each described once: a case set is case files (written once for every harness, case.h) and
# the simulated machine they run on. platformhelpers_case_set builds a set, on every build where its machine
# exists, into one host per harness the build has, and registers every case of it as a test with the
# machine's properties:
#   Linux                GoogleTest (SET_tests, the case's name)    and the tests' harness (SET_harness,
#                                                                    "harness." before the name), both run,
#                                                                    so a case the harness cannot compile fails
#                                                                    on the fast build
#   Windows, GNU ABI     GoogleTest (SET_tests, the case's name)
#   Windows, MSVC ABI    the tests' harness (SET_harness, "wine.msvc." before the name), on x64 and ARM64
# Each test runs in a process of its own, since most are about the first call. Included from
# tests/CMakeLists.txt, after GoogleTest and (on Windows) the hosts' folder (wine/windows-hosts.cmake).
#
#   platformhelpers_case_set(SET MACHINE machine
#     [CASES file...]          on every platform
#     [POSIX_CASES file...]    on POSIX only (the stand-in is combase there)
#     [WINDOWS_CASES file...]  on Windows only, under Wine (both ABIs)
#     [MSVC_CASES file...]     in the MSVC ABI only
#     [OBJECTS object...]      objects linked first, in this order ($<TARGET_OBJECTS:...>)
#     [INCLUDES folder...] [DEFINITIONS definition...] [DEPENDS target...])
# Files are relative to tests/.

# The simulated machines. platformhelpers_machine(MACHINE OUT) sets OUT to the test properties that make
# MACHINE for a process of this build, or to NOTFOUND where this build has no such machine:
#   windows11                     the stand-in's Windows 11: on POSIX the stage folder, where the library
#                                 finds the stand-in's combase beside itself; under Wine the prefix where
#                                 ApiInformation is registered to the stand-in's class module (standin)
#   windows10                     the same, with the stand-in simulating Windows 10 (STANDIN_WINDOWS_VERSION)
#   wine-runtime                  Wine's own runtime, nothing registered (the prefix own); Windows only
#   no-combase, no-ro-get-activation-factory, no-co-increment-mta-usage
#                                 POSIX only: a folder of its own, first on the loader's path, with a copy of
#                                 the library and no combase, or a combase that lacks that entry point
#                                 (src/standin lays them out)
function(platformhelpers_machine machine out)
  set(properties NOTFOUND)
  set(windows10 ENVIRONMENT_MODIFICATION "STANDIN_WINDOWS_VERSION=set:10")
  if(WIN32)
    if(machine STREQUAL "windows11")
      set(properties ${in_standin_prefix})
    elseif(machine STREQUAL "windows10")
      set(properties ${in_standin_prefix} ${windows10})
    elseif(machine STREQUAL "wine-runtime")
      set(properties ${in_own_prefix})
    endif()
  else()
    # Under a sanitizer, dlopen is intercepted and the loader takes the sanitizer's runtime for the caller, so
    # the tests' lookups of the stand-in by name do not search their run path: the stage folder goes on the
    # loader's path there.
    set(stage LABELS unit)
    if(PLATFORMHELPERS_SANITIZER)
      list(APPEND stage ENVIRONMENT "LD_LIBRARY_PATH=${PLATFORMHELPERS_STAGE_DIR}")
    endif()
    # The machine without combase has an empty entry on its path too, which the loader reads as the current
    # directory: a combase there must still not be found.
    set(broken no-combase:NoCombase: no-ro-get-activation-factory:NoRoGetActivationFactory
               no-co-increment-mta-usage:NoCoIncrementMTAUsage)
    if(machine STREQUAL "windows11")
      set(properties ${stage})
    elseif(machine STREQUAL "windows10")
      set(properties ${stage} ${windows10})
    else()
      foreach(entry IN LISTS broken)
        if(entry MATCHES "^${machine}:([A-Za-z]+)(:?)$")
          set(properties ENVIRONMENT "LD_LIBRARY_PATH=${PLATFORMHELPERS_MACHINES_DIR}/${CMAKE_MATCH_1}${CMAKE_MATCH_2}"
                         LABELS unit)
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()

if(WIN32)
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS platformhelpers_wine_listing=1)
endif()

function(platformhelpers_case_set set)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MACHINE"
                        "CASES;POSIX_CASES;WINDOWS_CASES;MSVC_CASES;OBJECTS;INCLUDES;DEFINITIONS;DEPENDS")
  platformhelpers_machine("${arg_MACHINE}" properties)
  if(NOT properties)
    return()
  endif()
  set(cases ${arg_CASES})
  if(WIN32)
    list(APPEND cases ${arg_WINDOWS_CASES})
    if(MSVC)
      list(APPEND cases ${arg_MSVC_CASES})
    endif()
  else()
    list(APPEND cases ${arg_POSIX_CASES})
  endif()
  if(NOT cases AND NOT arg_OBJECTS)
    return()
  endif()
  list(TRANSFORM cases PREPEND "${PROJECT_SOURCE_DIR}/tests/")

  set(harnesses)
  if(NOT MSVC)
    list(APPEND harnesses googletest)
  endif()
  if(MSVC OR NOT WIN32)
    list(APPEND harnesses harness)
  endif()
  foreach(harness IN LISTS harnesses)
    if(harness STREQUAL "googletest")
      set(host ${set}_tests)
    else()
      set(host ${set}_harness)
    endif()
    # The cases, compiled for this harness; the host is the harness's main (the harness's own), the objects
    # given, then the cases, in that order.
    set(targets ${host}_cases ${host})
    add_library(${host}_cases OBJECT ${cases})
    if(harness STREQUAL "googletest")
      add_executable(${host} ${arg_OBJECTS} $<TARGET_OBJECTS:${host}_cases>)
      set_target_properties(${host} PROPERTIES LINKER_LANGUAGE CXX)
      target_link_libraries(${host}_cases PRIVATE GTest::gtest)
      target_link_libraries(${host} PRIVATE GTest::gtest_main)
    else()
      add_executable(${host} "${PROJECT_SOURCE_DIR}/tests/harness_main.cpp" ${arg_OBJECTS}
                             $<TARGET_OBJECTS:${host}_cases>)
      target_compile_definitions(${host} PRIVATE PLATFORMHELPERS_TEST_HOST)
      target_compile_definitions(${host}_cases PRIVATE PLATFORMHELPERS_TEST_HOST)
    endif()
    foreach(target IN LISTS targets)
      target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src/standin"
                                                   ${arg_INCLUDES})
      target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
      target_link_libraries(${target} PRIVATE PlatformHelpers::PlatformHelpers)
      if(NOT WIN32)
        # The library a case copies (library_copy.h).
        target_compile_definitions(${target} PRIVATE "PLATFORMHELPERS_LIBRARY=\"$<TARGET_FILE:PlatformHelpers>\"")
        target_link_libraries(${target} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
      endif()
    endforeach()
    if(WIN32)
      # The hosts' folder, beside the DLL. Each host is listed under Wine after its link, in the build's own
      # prefix, one host at a time: the first run makes that prefix, and Wine processes that start together on
      # a prefix being made can find its server gone.
      set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLATFORMHELPERS_TEST_HOST_DIR}"
                                               JOB_POOL_LINK platformhelpers_wine_listing)
      add_dependencies(${host} testhost_dlls ${arg_DEPENDS})
    else()
      add_dependencies(${host} standin ${arg_DEPENDS})
    endif()

    if(harness STREQUAL "googletest")
      set(discovery)
      if(WIN32)
        set(discovery DISCOVERY_TIMEOUT 120)
      endif()
      gtest_discover_tests(${host} ${discovery} PROPERTIES ${properties})
    else()
      # Every case the host lists (after each build, as GoogleTest's discovery does) is a test, under
      # GoogleTest's name after the harness's prefix. On Linux its tests carry the label harness, not unit.
      if(WIN32)
        set(prefix wine.msvc.)
        set(harness_properties ${properties})
      else()
        set(prefix harness.)
        set(harness_properties ${properties})
        list(TRANSFORM harness_properties REPLACE "^unit$" "harness")
      endif()
      string(REPLACE ";" "|" harness_properties "${harness_properties}")
      set(cases_file "${CMAKE_CURRENT_BINARY_DIR}/${host}-cases.cmake")
      add_custom_command(TARGET ${host} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DHOST=$<TARGET_FILE:${host}>" "-DEMULATOR=${platformhelpers_emulator}"
                "-DOUTPUT=${cases_file}" "-DNAME_PREFIX=${prefix}" "-DPROPERTIES=${harness_properties}"
                -P "${PROJECT_SOURCE_DIR}/tests/harness-cases.cmake"
        COMMENT "Listing the cases of ${host}" VERBATIM)
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${cases_file}")
    endif()
  endforeach()
endfunction()

# ---------------------------------------------------------------------------------------------------------
# The case sets. A case file added to a set's CASES runs on Linux (in both harnesses), under Wine in both x64
# flavours and on ARM64.

set(windows_helpers)
if(WIN32)
  # What the Wine cases run in processes of their own, and the modules they read (wine/windows-hosts.cmake).
  set(windows_helpers platformhelpers-test-child cookie-probe-loader cookie-probe-runtime ${platformhelpers_msvc_helpers})
endif()

# The simulated Windows 11.
platformhelpers_case_set(windows11 MACHINE windows11
  CASES call_frame_tests.cpp waveform_tests.cpp error_table_tests.cpp error_info_tests.cpp fallback_tests.cpp
        instance_tests.cpp
  POSIX_CASES activation_tests.cpp standin_tests.cpp
  WINDOWS_CASES wine/wine_standin_tests.cpp wine/faulty_platform_tests.cpp wine/stack_cookie_tests.cpp
                wine/thread_identity_tests.cpp
  MSVC_CASES wine/msvc_stack_overrun_tests.cpp wine/wrong_abi_tests.cpp
  DEPENDS ${windows_helpers})

# The simulated Windows 10: the contract is below major version 14.
platformhelpers_case_set(windows10 MACHINE windows10 CASES machines/windows10_tests.cpp)

# Wine's own runtime, a Windows Runtime none of us wrote.
platformhelpers_case_set(wine_runtime MACHINE wine-runtime CASES wine/wine_runtime_tests.cpp)

# The broken machines: without combase, and with a combase that lacks one entry point.
if(NOT WIN32)
  set(no_combase_definitions "PLATFORMHELPERS_STANDIN_COMBASE=\"$<TARGET_FILE:standin_runtime>\"")
endif()
platformhelpers_case_set(no_combase MACHINE no-combase CASES machines/no_combase_tests.cpp
  DEFINITIONS ${no_combase_definitions})
platformhelpers_case_set(no_ro_get_activation_factory MACHINE no-ro-get-activation-factory
  CASES machines/no_ro_get_activation_factory_tests.cpp)
platformhelpers_case_set(no_co_increment_mta_usage MACHINE no-co-increment-mta-usage
  CASES machines/no_co_increment_mta_usage_tests.cpp)

# A host built with the platform's projection (tests/projection: its header as the tests declare it).
platformhelpers_case_set(foreign_projection MACHINE windows11
  CASES foreign_projection_tests.cpp foreign_projection_other.cpp INCLUDES "${PROJECT_SOURCE_DIR}/tests/projection")

# A host that holds both declarations, one in each of two units, in both link orders (two case sets).
include("${PROJECT_SOURCE_DIR}/tests/projection/mixed-declarations.cmake")
