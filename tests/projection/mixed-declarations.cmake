# The mixed host (mixed_units.h): a host of two units, one with the platform's header (the tests' declaration
# of it, winrt/base.h here) and one with the library's alone, built in both link orders as two case sets of
# the simulated Windows 11, and the check of the names the two units share (check_mixed_symbols.py,
# contract.mixed-declarations). Included from the case sets (case-sets.cmake).
# Each host is its units' and its cases' objects in the order the host is named for: the first unit's bodies
# are what a linker keeps of the names both define.
find_program(PLATFORMHELPERS_LLVM_NM NAMES llvm-nm-16 llvm-nm REQUIRED)
find_program(PLATFORMHELPERS_PYTHON3 NAMES python3 REQUIRED)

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
  platformhelpers_case_set(mixed_declarations_${first}_first MACHINE windows11
    CASES mixed_declarations_tests.cpp
    OBJECTS "$<TARGET_OBJECTS:mixed_${first}_unit>" "$<TARGET_OBJECTS:mixed_${second}_unit>"
    DEFINITIONS "MIXED_DECLARATIONS_SUITE=MixedDeclarations${name}")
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
