# The Windows package: `cpack -G ZIP` in a Windows build makes
# Glimmerbox-VERSION-win64.zip (or -win32.zip) holding glimmerbox.exe,
# tavlin.exe, COPYING and README.txt in one folder of the same name.
# Included by the top-level CMakeLists.txt once every target exists.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(GLIMMERBOX_WINDOWS_ARCH win64)
else()
  set(GLIMMERBOX_WINDOWS_ARCH win32)
endif()

configure_file(${PROJECT_SOURCE_DIR}/data/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS glimmerbox tavlin_cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/COPYING ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Glimmerbox)
set(CPACK_PACKAGE_VENDOR Glimmerbox)
set(CPACK_PACKAGE_FILE_NAME Glimmerbox-${PROJECT_VERSION}-${GLIMMERBOX_WINDOWS_ARCH})
set(CPACK_STRIP_FILES ON)
include(CPack)
