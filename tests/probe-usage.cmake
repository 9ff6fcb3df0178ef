# The probe's command line as command-line tools have it: --help is no error (exit 0, the usage on standard
# output); an option it does not know is (exit 2, the usage on standard error).
#   cmake -DPROBE=<program> [-DEMULATOR=<a|b>] -P probe-usage.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROBE}" --help OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT out MATCHES "usage: " OR err MATCHES "usage: ")
  message(FATAL_ERROR "--help: exit ${result}, standard output:\n${out}\nstandard error:\n${err}")
endif()
execute_process(COMMAND ${emulator} "${PROBE}" --no-such-option OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE result)
if(NOT result EQUAL 2 OR NOT err MATCHES "unknown option --no-such-option" OR NOT err MATCHES "usage: "
   OR out MATCHES "usage: ")
  message(FATAL_ERROR "--no-such-option: exit ${result}, standard output:\n${out}\nstandard error:\n${err}")
endif()
