# The package as a user gets it: installed, found with find_package, linked and run. Included from tests/.
# The consumer is built with the toolchain's plain flags, which cannot link a sanitizer build.
if(PLATFORMHELPERS_SANITIZER)
  return()
endif()

set(consumer_script "${CMAKE_CURRENT_LIST_DIR}/run-consumer.cmake")
string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
if(MSVC)
  # Built in MSVC mode by the library's own toolchain, linking PlatformHelpers.lib; on Wine's own runtime, and
  # where ApiInformation answers true but no haptics module sits beside the host, so it catches an
  # hresult_error thrown across the boundary.
  # The consumer links the MSVC runtime subset this build made, as a project other than this one does; on
  # ARM64 it takes the headers and import libraries from the same ARM64 set-up.
  set(toolchain_arguments "-DPLATFORMHELPERS_MSVC_RUNTIME_SUBSET_DIR=${PROJECT_BINARY_DIR}/src/msvc-runtime-subset")
  if(DEFINED PLATFORMHELPERS_ARM64_ENV)
    list(APPEND toolchain_arguments "-DPLATFORMHELPERS_ARM64_ENV=${PLATFORMHELPERS_ARM64_ENV}")
  endif()
  string(REPLACE ";" "|" toolchain_arguments "${toolchain_arguments}")
  set(consumer_arguments "-DBUILD=${PROJECT_BINARY_DIR}" "-DCOMPONENTS=library" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
    "-DTOOLCHAIN_ARGUMENTS=${toolchain_arguments}"
    "-DEMULATOR=${emulator}")
  # From the release archive, unpacked instead of installed.
  add_test(NAME package.archive.consumer COMMAND "${CMAKE_COMMAND}" ${consumer_arguments}
    "-DARCHIVE=${PROJECT_BINARY_DIR}/release/${PLATFORMHELPERS_ARCHIVE_NAME}.zip" -DCOMPONENTS=
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-archive" "-DEXPECT=IsRunningWin11 false\nBrushContinuous 0\n"
    -P "${consumer_script}")
  set_tests_properties(package.archive.consumer PROPERTIES ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/own"
                       FIXTURES_REQUIRED wine.own LABELS package)
  add_test(NAME package.consumer.msvc COMMAND "${CMAKE_COMMAND}" ${consumer_arguments}
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-msvc" "-DEXPECT=IsRunningWin11 false\nBrushContinuous 0\n"
    -P "${consumer_script}")
  set_tests_properties(package.consumer.msvc PROPERTIES ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/own"
                       FIXTURES_REQUIRED wine.own LABELS package)
  add_test(NAME package.consumer.msvc.catches COMMAND "${CMAKE_COMMAND}" ${consumer_arguments}
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-msvc-catches"
    "-DEXPECT=IsRunningWin11 true\ncaught winrt::hresult_error 0x80040154\n" -P "${consumer_script}")
  # The stand-in's class module finds the C++ runtime it was built with in its own folder, on the path.
  set_tests_properties(package.consumer.msvc.catches PROPERTIES
                       ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/standin;WINEPATH=Z:${PLATFORMHELPERS_TEST_HOST_DIR}"
                       FIXTURES_REQUIRED wine.standin LABELS package)
elseif(WIN32)
  # From the release archive, unpacked: built by the library's own toolchain, on Wine's own runtime.
  add_test(NAME package.archive.consumer COMMAND "${CMAKE_COMMAND}" "-DBUILD=${PROJECT_BINARY_DIR}"
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-archive"
    "-DARCHIVE=${PROJECT_BINARY_DIR}/release/${PLATFORMHELPERS_ARCHIVE_NAME}.zip"
    "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/x86_64-w64-mingw32-clang.cmake"
    "-DEMULATOR=${emulator}"
    "-DEXPECT=IsRunningWin11 false\nBrushContinuous 0\n" -P "${consumer_script}")
  set_tests_properties(package.archive.consumer PROPERTIES ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/own"
                       FIXTURES_REQUIRED wine.own LABELS package)
  # Built by the library's own toolchain (clang, lld) and by mingw's GCC with GNU ld.
  foreach(host IN ITEMS clang gcc)
    add_test(NAME package.consumer.${host} COMMAND "${CMAKE_COMMAND}" "-DBUILD=${PROJECT_BINARY_DIR}"
      "-DWORK=${PROJECT_BINARY_DIR}/consumer-${host}" "-DCOMPONENTS=library"
      "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/x86_64-w64-mingw32-${host}.cmake"
      "-DEMULATOR=${emulator}"
      "-DEXPECT=IsRunningWin11 false\nBrushContinuous 0\n" -P "${consumer_script}")
    set_tests_properties(package.consumer.${host} PROPERTIES ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/own"
                         FIXTURES_REQUIRED wine.own LABELS package)
  endforeach()
  # Where ApiInformation answers true but no haptics module sits beside the host, a GCC-built host catches the
  # clang-built DLL's class_not_registered as an hresult_error.
  add_test(NAME package.consumer.gcc.catches COMMAND "${CMAKE_COMMAND}" "-DBUILD=${PROJECT_BINARY_DIR}"
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-gcc-catches" "-DCOMPONENTS=library"
    "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/x86_64-w64-mingw32-gcc.cmake"
    "-DEMULATOR=${emulator}"
    "-DEXPECT=IsRunningWin11 true\ncaught winrt::hresult_error 0x80040154\n" -P "${consumer_script}")
  set_tests_properties(package.consumer.gcc.catches PROPERTIES ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wine/standin"
                       FIXTURES_REQUIRED wine.standin LABELS package)
else()
  # The simulated Windows 11's first two waveforms, as export_names.h states them.
  platformhelpers_waveform_answers(answers)
  string(REGEX MATCH "^[^\n]*\n[^\n]*\n" answers "${answers}")
  add_test(NAME package.consumer COMMAND "${CMAKE_COMMAND}" "-DBUILD=${PROJECT_BINARY_DIR}"
    "-DWORK=${PROJECT_BINARY_DIR}/consumer" "-DCOMPONENTS=library|standin"
    "-DEXPECT=IsRunningWin11 true\n${answers}" -P "${consumer_script}")
  # Without the stand-in there is no runtime at all: the consumer catches the failure.
  add_test(NAME package.consumer.without-runtime COMMAND "${CMAKE_COMMAND}" "-DBUILD=${PROJECT_BINARY_DIR}"
    "-DWORK=${PROJECT_BINARY_DIR}/consumer-without-runtime" "-DCOMPONENTS=library"
    "-DEXPECT=caught winrt::hresult_error 0x80040111" -P "${consumer_script}")
  set_tests_properties(package.consumer package.consumer.without-runtime PROPERTIES LABELS package)
endif()
