# The tests of the Windows build, run by CTest through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR): GoogleTest built for Windows from
# Debian's sources (package googletest), and the Wine prefix that every test
# shares, made once by the fixture test wine_prefix inside the build folder.
# Included by tests/CMakeLists.txt.
set(GLIMMERBOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for Windows")
if(NOT EXISTS ${GLIMMERBOX_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${GLIMMERBOX_GOOGLETEST_SOURCE} (package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${GLIMMERBOX_GOOGLETEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own flags, not ours.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
# (GoogleTest names them GTest::gtest and GTest::gtest_main itself.)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "Wine was not found: the Windows tests are built but can't run (scripts/deps-win32.sh installs it)")
endif()

set(GLIMMERBOX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(GLIMMERBOX_WINE_ENVIRONMENT
  "WINEPREFIX=${GLIMMERBOX_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/wine_prefix.sh ${GLIMMERBOX_WINE_PREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

# glimmerbox_wine_test(TEST...): these tests run in the shared prefix.
function(glimmerbox_wine_test)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${GLIMMERBOX_WINE_ENVIRONMENT}")
endfunction()
