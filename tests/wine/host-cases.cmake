# Registers the cases an MSVC-ABI test host lists (msvc_host_tests.cpp --list), so that every case the host
# has runs: run after each build of the host, like GoogleTest's discovery, it writes a CTest file with one
# test per listed line ("PREFIX NAME", and for a row of a table "  # GetParam() = what the row is" after it),
# in the Wine prefix the line names. A test is named as GoogleTest's discovery names it, after NAME_PREFIX.
#   cmake -DHOST=<exe> -DEMULATOR=<a|b> -DOUTPUT=<ctest file> -DNAME_PREFIX=<wine.msvc.>
#         -DPROPERTIES_<prefix>=<property|value|...> ... -P host-cases.cmake
# Lists are separated by "|".
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${HOST}" --list OUTPUT_VARIABLE listed RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HOST} --list failed (${result}):\n${listed}")
endif()
string(REPLACE "\r" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([a-z]+) ([A-Za-z0-9._/-]+)(  # GetParam\\(\\) = .*)?$")
    continue()
  endif()
  set(prefix "${CMAKE_MATCH_1}")
  set(case "${CMAKE_MATCH_2}")
  set(name "${NAME_PREFIX}${case}${CMAKE_MATCH_3}")
  if(NOT DEFINED PROPERTIES_${prefix})
    message(FATAL_ERROR "${HOST} lists ${case} in the prefix \"${prefix}\", which has no properties")
  endif()
  set(command "")
  foreach(part IN LISTS emulator ITEMS "${HOST}" "${case}")
    string(APPEND command " [==[${part}]==]")
  endforeach()
  string(REPLACE "|" ";" properties "${PROPERTIES_${prefix}}")
  set(quoted "")
  foreach(part IN LISTS properties)
    string(APPEND quoted " [==[${part}]==]")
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
