# Installs the built package into a fresh prefix, or unpacks a release archive there, builds the consumer
# against it and runs it.
#   cmake -DBUILD=<build tree> -DWORK=<scratch folder> (-DCOMPONENTS=<a|b> | -DARCHIVE=<zip>) -DEXPECT=<regex>
#         [-DTOOLCHAIN=<file>] [-DTOOLCHAIN_ARGUMENTS=<a|b>] [-DEMULATOR=<a|b>] -P run-consumer.cmake
# Lists are separated by "|". The consumer sees the package only through CMAKE_PREFIX_PATH.
string(REPLACE "|" ";" COMPONENTS "${COMPONENTS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" TOOLCHAIN_ARGUMENTS "${TOOLCHAIN_ARGUMENTS}")
set(prefix "${WORK}/package")
set(consumer_build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")

if(ARCHIVE)
  # The archive holds one folder, the package.
  file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${WORK}/unpacked")
  file(GLOB package_folder LIST_DIRECTORIES true "${WORK}/unpacked/*")
  list(LENGTH package_folder folders)
  if(NOT folders EQUAL 1)
    message(FATAL_ERROR "${ARCHIVE} holds ${folders} folders at its top, not one: ${package_folder}")
  endif()
  set(prefix "${package_folder}")
endif()
foreach(component IN LISTS COMPONENTS)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}" --component "${component}"
                  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
endforeach()

set(toolchain "")
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" ${TOOLCHAIN_ARGUMENTS})
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${consumer_build}" -G Ninja
                        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${prefix}" ${toolchain}
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${consumer_build}" COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

set(program "${consumer_build}/consumer")
if(TOOLCHAIN)
  # Deployed as the host guide says: the DLLs of the package's bin folder beside the program.
  file(GLOB dlls "${prefix}/bin/*.dll")
  file(COPY ${dlls} DESTINATION "${consumer_build}")
  set(program "${program}.exe")
endif()
execute_process(COMMAND ${EMULATOR} "${program}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer exited with ${result}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the consumer's output does not match: ${EXPECT}")
endif()
