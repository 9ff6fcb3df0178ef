# Registers the cases a host of the tests' harness lists (harness_main.cpp --list), so that every case the host
# has runs: run after each build of the host, like GoogleTest's discovery, it writes a CTest file with one test
# per listed line ("NAME", and for a row of a table "  # GetParam() = what the row is" after it), each with the
# properties of the host's machine. A test is named as GoogleTest's discovery names it, after NAME_PREFIX.
#   cmake -DHOST=<exe> [-DEMULATOR=<a|b>] -DOUTPUT=<ctest file> -DNAME_PREFIX=<harness.>
#         -DPROPERTIES=<property|value|...> -P harness-cases.cmake
# Lists are separated by "|".
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${HOST}" --list OUTPUT_VARIABLE listed RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HOST} --list failed (${result}):\n${listed}")
endif()
string(REPLACE "\r" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
string(REPLACE "|" ";" properties "${PROPERTIES}")
set(quoted "")
foreach(part IN LISTS properties)
  string(APPEND quoted " [==[${part}]==]")
endforeach()
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z0-9._/-]+)(  # GetParam\\(\\) = .*)?$")
    continue()
  endif()
  set(case "${CMAKE_MATCH_1}")
  set(name "${NAME_PREFIX}${case}${CMAKE_MATCH_2}")
  set(command "")
  foreach(part IN LISTS emulator ITEMS "${HOST}" "${case}")
    string(APPEND command " [==[${part}]==]")
  endforeach()
  # A case that skips itself says so as GoogleTest does.
  string(APPEND script "add_test([==[${name}]==]${command})\n"
                       "set_tests_properties([==[${name}]==] PROPERTIES${quoted}"
                       " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${HOST} listed no cases:\n${listed}")
endif()
file(WRITE "${OUTPUT}" "${script}")
