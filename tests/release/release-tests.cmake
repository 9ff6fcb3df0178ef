# The release of a Windows flavour as a vendor ships it: signed (cmake/release_signing.py, through the build's
# own release step), with a bill of materials and a symbol store. Included from the tests of the archive
# (tests/reproducible/reproducible-tests.cmake), after the machines (case-sets.cmake): what runs under Wine
# runs on Wine's own runtime. `ctest -L release`
# runs them alone.
#
#   release.pki, release.sign           the throwaway authority (pki.sh), then the release signed with it into
#                                       release-tests/ (fixtures of the others)
#   release.verify                      the signatures verify; without them, the files are the unsigned release's
#   release.trust                       WinVerifyTrust under Wine: 0 signed, TRUST_E_BAD_DIGEST with one byte
#                                       changed, TRUST_E_NOSIGNATURE unsigned (trust-check, built for the target)
#   release.signed-loads                the signed probe and DLL load and answer under Wine (arm64 Wine for ARM64)
#   release.refusals, release.timestamp each refusal names its cause and leaves nothing; the RFC 3161 time stamps
#   release.bom                         the bills of materials, by the CycloneDX library's strict validation
#   release.time                        the archive's one time, to the two seconds a zip entry holds
#   release.symbols                     the symbol store, used by keys alone
set(release_work "${PROJECT_BINARY_DIR}/release-tests")
set(release_tree "${PLATFORMHELPERS_RELEASE_DIR}/${PLATFORMHELPERS_ARCHIVE_NAME}")
set(release_unsigned "${release_tree}.zip")
set(release_signed_tree "${release_work}/signed/${PLATFORMHELPERS_ARCHIVE_NAME}")
find_program(PLATFORMHELPERS_NODE node)

# What check_release.py needs: the release step as the build runs it (cmake/Packaging.cmake), and where
# the unsigned release and the tests' folder are.
set(release_options --components "${PLATFORMHELPERS_COMPONENTS}"
                    --flavour "${PLATFORMHELPERS_WINDOWS_PLATFORM}-${PLATFORMHELPERS_FLAVOUR}" --version "${PROJECT_VERSION}")
set(release_config "${release_work}-config.json")
string(JSON config SET "{}" python "\"${PLATFORMHELPERS_DEBIAN_PYTHON}\"")
foreach(pair IN ITEMS "release_archive=${PROJECT_SOURCE_DIR}/cmake/release_archive.py" "cmake=${CMAKE_COMMAND}"
                      "build=${PROJECT_BINARY_DIR}" "source=${PROJECT_SOURCE_DIR}" "work=${release_work}"
                      "archive_name=${PLATFORMHELPERS_ARCHIVE_NAME}" "unsigned_archive=${release_unsigned}"
                      "unsigned_tree=${release_tree}" "pki_script=${CMAKE_CURRENT_LIST_DIR}/pki.sh"
                      "compare=${PROJECT_SOURCE_DIR}/scripts/compare-release.py")
  string(REGEX MATCH "^[^=]*" key "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" value "${pair}")
  string(JSON config SET "${config}" "${key}" "\"${value}\"")
endforeach()
string(JSON config SET "${config}" options "[]")
set(index 0)
foreach(option IN LISTS release_options)
  string(JSON config SET "${config}" options ${index} "\"${option}\"")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${release_config}" "${config}\n")

platformhelpers_machine(wine-runtime on_wine_runtime)
set(check_release "${PLATFORMHELPERS_DEBIAN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_release.py" "${release_config}")
add_test(NAME release.pki COMMAND ${check_release} pki)
add_test(NAME release.sign COMMAND ${check_release} sign)
set_tests_properties(release.pki PROPERTIES FIXTURES_SETUP release.pki LABELS release)
set_tests_properties(release.sign PROPERTIES FIXTURES_SETUP release.signed FIXTURES_REQUIRED release.pki LABELS release)
add_test(NAME release.time COMMAND ${check_release} time)
set_tests_properties(release.time PROPERTIES LABELS release)
foreach(step IN ITEMS verify refusals timestamp)
  add_test(NAME release.${step} COMMAND ${check_release} ${step})
  set_tests_properties(release.${step} PROPERTIES FIXTURES_REQUIRED "release.pki;release.signed" LABELS release)
endforeach()

# The platform's trust check, by a program of our own built for the target and run under Wine.
add_executable(trust-check "${CMAKE_CURRENT_LIST_DIR}/trust_check.cpp")
if(MSVC)
  # The import library of wintrust.dll, from a module-definition file (the ARM64 set-up's sysroot has none).
  set(wintrust_library "${CMAKE_CURRENT_BINARY_DIR}/wintrust.lib")
  add_custom_command(OUTPUT "${wintrust_library}"
    COMMAND "${PLATFORMHELPERS_DLLTOOL}" -m ${PLATFORMHELPERS_DLLTOOL_MACHINE} -d "${CMAKE_CURRENT_LIST_DIR}/wintrust.def"
            -l "${wintrust_library}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/wintrust.def" VERBATIM)
  add_custom_target(trust-check-imports DEPENDS "${wintrust_library}")
  add_dependencies(trust-check trust-check-imports)
  target_link_libraries(trust-check PRIVATE "${wintrust_library}")
else()
  target_link_libraries(trust-check PRIVATE wintrust)
endif()
# Relative paths: Wine takes them from the working folder, which is the build folder's drive under qemu too.
file(RELATIVE_PATH signed_bin "${PROJECT_BINARY_DIR}" "${release_signed_tree}/bin")
file(RELATIVE_PATH unsigned_bin "${PROJECT_BINARY_DIR}" "${release_tree}/bin")
set(trust_arguments 0 "${signed_bin}/PlatformHelpers.dll" 0 "${signed_bin}/platformhelpers-probe.exe")
foreach(runtime IN LISTS PLATFORMHELPERS_RUNTIME_DLLS)
  get_filename_component(name "${runtime}" NAME)
  list(APPEND trust_arguments 0 "${signed_bin}/${name}")
endforeach()
list(APPEND trust_arguments 80096010 release-tests/changed/PlatformHelpers.dll
                            800B0100 "${unsigned_bin}/PlatformHelpers.dll" 800B0100 "${unsigned_bin}/platformhelpers-probe.exe")
add_test(NAME release.trust COMMAND trust-check ${trust_arguments})
set_tests_properties(release.trust PROPERTIES ${on_wine_runtime} WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
set_tests_properties(release.trust PROPERTIES FIXTURES_REQUIRED "wine.own;release.pki;release.signed" LABELS "release;wine")

# The signed files as a user runs them: the signed probe loads the signed DLL (and, in the GNU flavour, the
# signed runtime DLLs) beside it and answers, on Wine's own runtime.
add_test(NAME release.signed-loads COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "${release_signed_tree}/bin/platformhelpers-probe.exe")
set_tests_properties(release.signed-loads PROPERTIES ${on_wine_runtime} PASS_REGULAR_EXPRESSION
                     "${PLATFORMHELPERS_PROBE_ON_WINE_RUNTIME}")
set_tests_properties(release.signed-loads PROPERTIES FIXTURES_REQUIRED "wine.own;release.pki;release.signed"
                     LABELS "release;wine")

# The bills of materials of the unsigned and the signed archive: the CycloneDX library's strict validation
# (npm, tests/release/package-lock.json; scripts/test-all.sh installs it with npm ci), and the files listed.
add_test(NAME release.bom COMMAND "${PLATFORMHELPERS_DEBIAN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_bom.py"
         "${PLATFORMHELPERS_NODE}" "${CMAKE_CURRENT_LIST_DIR}/validate_bom.mjs" "${release_unsigned}" "${release_signed_tree}.zip")
set_tests_properties(release.bom PROPERTIES FIXTURES_REQUIRED "release.pki;release.signed" LABELS release)

# The flavour's symbol store, for its modules in the unsigned and the signed archive.
add_test(NAME release.symbols COMMAND "${PLATFORMHELPERS_DEBIAN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_symbols.py"
         "${PLATFORMHELPERS_PDBUTIL}" "${PLATFORMHELPERS_SYMBOLIZER}" "${PLATFORMHELPERS_SYMBOL_STORE}" "${release_unsigned}"
         "${release_signed_tree}.zip")
set_tests_properties(release.symbols PROPERTIES FIXTURES_REQUIRED "release.pki;release.signed" LABELS release)
