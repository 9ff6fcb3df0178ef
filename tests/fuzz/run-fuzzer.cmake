# Runs the fuzzer for CTest: FUZZER, on a fresh corpus folder of its own in WORK that starts from the kept
# corpus CORPUS (which it never writes to), with ARGUMENTS (separated by "|"). Whatever input fails is left
# in WORK/artifacts.
string(REPLACE "|" ";" ARGUMENTS "${ARGUMENTS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
execute_process(COMMAND "${FUZZER}" ${ARGUMENTS} -timeout=20 -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/"
                        "${WORK}/corpus" "${CORPUS}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB failed "${WORK}/artifacts/*")
  message(FATAL_ERROR "The fuzzer failed (${result}) on: ${failed}\n"
                      "Replay it with: ${FUZZER} <that file>")
endif()
