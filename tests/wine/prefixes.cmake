# The two kinds of private Wine prefix the Windows tests run in, each made fresh by a CTest fixture, never
# ~/.wine, with its wineserver running from the fixture's start to its clean-up:
#   own:     nothing registered, Wine's own runtime throughout;
#   standin: ApiInformation registered to the stand-in's class module in `host_dir`.
# ${in_own_prefix} and ${in_standin_prefix} are then the test properties that put a test in one of them.
# PLATFORMHELPERS_WINE is the Wine they run under (the top-level CMakeLists.txt).
if(PLATFORMHELPERS_WINE STREQUAL "wine")
  find_program(wine_on_path wine REQUIRED)
elseif(NOT EXISTS "${PLATFORMHELPERS_WINE}")
  message(FATAL_ERROR "No Wine at ${PLATFORMHELPERS_WINE}: for ARM64, run scripts/setup-arm64.sh first")
endif()
set(prefixes "${PROJECT_BINARY_DIR}/wine")
add_test(NAME wine.prefix.own COMMAND "${CMAKE_CURRENT_LIST_DIR}/prepare-prefix.sh" "${prefixes}/own")
add_test(NAME wine.prefix.standin COMMAND "${CMAKE_CURRENT_LIST_DIR}/prepare-prefix.sh" "${prefixes}/standin"
                                          "${host_dir}/StandinClasses.dll")
add_test(NAME wine.prefix.own.stop COMMAND "${CMAKE_CURRENT_LIST_DIR}/stop-prefix.sh" "${prefixes}/own")
add_test(NAME wine.prefix.standin.stop COMMAND "${CMAKE_CURRENT_LIST_DIR}/stop-prefix.sh" "${prefixes}/standin")
set_tests_properties(wine.prefix.own PROPERTIES FIXTURES_SETUP wine.own LABELS wine)
set_tests_properties(wine.prefix.standin PROPERTIES FIXTURES_SETUP wine.standin LABELS wine)
set_tests_properties(wine.prefix.own.stop PROPERTIES FIXTURES_CLEANUP wine.own LABELS wine)
set_tests_properties(wine.prefix.standin.stop PROPERTIES FIXTURES_CLEANUP wine.standin LABELS wine)
set_tests_properties(wine.prefix.own wine.prefix.standin wine.prefix.own.stop wine.prefix.standin.stop
                     PROPERTIES ENVIRONMENT "WINE=${PLATFORMHELPERS_WINE};${PLATFORMHELPERS_WINE_ENVIRONMENT}")
set(in_own_prefix ENVIRONMENT "WINEPREFIX=${prefixes}/own" FIXTURES_REQUIRED wine.own LABELS wine)
set(in_standin_prefix ENVIRONMENT "WINEPREFIX=${prefixes}/standin" FIXTURES_REQUIRED wine.standin LABELS wine)
