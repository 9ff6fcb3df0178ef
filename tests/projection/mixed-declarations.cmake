# The mixed host (mixed_units.h): a host of two units, one with the platform's header (the tests' declaration
# of it, winrt/base.h here) and one with the library's alone, built in both link orders, and the check of the
# names the two units share (check_mixed_symbols.py, contract.mixed-declarations). Included from the tests of
# every harness, after platformhelpers_machine_tests on GoogleTest's side.
#   platformhelpers_mixed_declarations_hosts(PROPERTIES property value...)
# Each host is its units' and its cases' objects in the order the host is named for: the first unit's bodies
# are what a linker keeps of the names both define.
find_program(PLATFORMHELPERS_LLVM_NM NAMES llvm-nm-16 llvm-nm REQUIRED)
find_program(PLATFORMHELPERS_PYTHON3 NAMES python3 REQUIRED)

function(platformhelpers_mixed_declarations_hosts)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROPERTIES")
  set(here "${PROJECT_SOURCE_DIR}/tests/projection")
  foreach(unit IN ITEMS platform library)
    add_library(mixed_${unit}_unit OBJECT "${here}/mixed_${unit}_unit.cpp")
    target_include_directories(mixed_${unit}_unit PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(mixed_${unit}_unit PRIVATE PlatformHelpers::PlatformHelpers)
    # Without optimisation every inline member a unit uses is emitted, under its name.
    if(MSVC)
      target_compile_options(mixed_${unit}_unit PRIVATE /Od)
    else()
      target_compile_options(mixed_${unit}_unit PRIVATE -O0)
    endif()
  endforeach()
  target_include_directories(mixed_platform_unit PRIVATE "${here}")

  foreach(order IN ITEMS PlatformUnitFirst:platform:library LibraryUnitFirst:library:platform)
    string(REPLACE ":" ";" order "${order}")
    list(GET order 0 name)
    list(GET order 1 first)
    list(GET order 2 second)
    set(cases mixed_declarations_cases_${first}_first)
    add_library(${cases} OBJECT "${PROJECT_SOURCE_DIR}/tests/mixed_declarations_tests.cpp")
    target_compile_definitions(${cases} PRIVATE "MIXED_DECLARATIONS_SUITE=MixedDeclarations${name}")
    target_include_directories(${cases} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src/standin")
    target_link_libraries(${cases} PRIVATE PlatformHelpers::PlatformHelpers)
    set(objects "$<TARGET_OBJECTS:mixed_${first}_unit>" "$<TARGET_OBJECTS:mixed_${second}_unit>"
                "$<TARGET_OBJECTS:${cases}>")
    set(host mixed_declarations_${first}_first_tests)
    if(MSVC)
      target_compile_definitions(${cases} PRIVATE PLATFORMHELPERS_TEST_HOST)
      platformhelpers_msvc_test_host(${host} standin SOURCES ${objects} "${PROJECT_SOURCE_DIR}/tests/wine/msvc_host_tests.cpp")
    else()
      target_link_libraries(${cases} PRIVATE GTest::gtest)
      platformhelpers_machine_tests(${host} SOURCES ${objects} PROPERTIES ${arg_PROPERTIES})
    endif()
  endforeach()

  # The library's own units beside the platform's header: with it on their include path, they still build
  # with the library's declaration (the projection's throw and the probe name what only that one has). A
  # unit that took the platform's header would not compile.
  add_library(own_units_beside_the_platform_header OBJECT "${PROJECT_SOURCE_DIR}/src/shared/projection/throw.cpp"
                                                         "${PROJECT_SOURCE_DIR}/src/probe/probe.cpp")
  target_include_directories(own_units_beside_the_platform_header PRIVATE "${here}" "${PLATFORMHELPERS_EXPORTS_DIR}"
                                                                          "${PROJECT_SOURCE_DIR}/src/shared")
  target_compile_definitions(own_units_beside_the_platform_header PRIVATE PLATFORMHELPERS_OWN_EXCEPTION_TYPES)
  add_dependencies(mixed_platform_unit own_units_beside_the_platform_header)

  add_test(NAME contract.mixed-declarations
           COMMAND "${PLATFORMHELPERS_PYTHON3}" "${here}/check_mixed_symbols.py" "${PLATFORMHELPERS_LLVM_NM}"
                   "$<TARGET_OBJECTS:mixed_platform_unit>" "$<TARGET_OBJECTS:mixed_library_unit>")
  set_tests_properties(contract.mixed-declarations PROPERTIES LABELS contract)
endfunction()
