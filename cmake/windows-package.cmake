# The Windows packages, from the same install rules:
#   cpack -G ZIP    Glimmerbox-VERSION-win64.zip (or -win32.zip): one folder
#                   of the same name holding glimmerbox.exe, tavlin.exe,
#                   COPYING, README.txt and licences/ (those of the libraries
#                   built into the programs: libpng, zlib, Little CMS);
#   cpack -G NSIS   Glimmerbox-VERSION-win64-setup.exe (or -win32-setup.exe):
#                   the setup program that installs the same files and
#                   registers the viewer (data/windows/NSIS.template.in).
# Plain `cpack` makes both when makensis (package nsis) is there.
# Included by the top-level CMakeLists.txt once every target exists.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(GLIMMERBOX_WINDOWS_ARCH win64)
  set(GLIMMERBOX_NSIS_TARGET amd64-unicode)
else()
  set(GLIMMERBOX_WINDOWS_ARCH win32)
  set(GLIMMERBOX_NSIS_TARGET x86-unicode)
endif()

configure_file(${PROJECT_SOURCE_DIR}/data/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS glimmerbox tavlin_cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/COPYING ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

# The licence texts that scripts/deps-win32.sh takes from Debian's source
# packages of the libraries linked in.
set(GLIMMERBOX_LIBRARY_LICENCES)
foreach(library libpng zlib lcms2)
  set(licence ${GLIMMERBOX_WIN32_DEPS}/licences/${library}.txt)
  if(NOT EXISTS ${licence})
    message(FATAL_ERROR "no ${licence} (scripts/deps-win32.sh puts the libraries' licences there)")
  endif()
  list(APPEND GLIMMERBOX_LIBRARY_LICENCES ${licence})
endforeach()
install(FILES ${GLIMMERBOX_LIBRARY_LICENCES} DESTINATION licences)

find_program(GLIMMERBOX_MAKENSIS makensis)
if(GLIMMERBOX_MAKENSIS)
  set(CPACK_GENERATOR ZIP NSIS)
else()
  message(WARNING "makensis not found: no setup program (scripts/deps-win32.sh installs package nsis)")
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_PACKAGE_NAME Glimmerbox)
set(CPACK_PACKAGE_VENDOR "The Glimmerbox developers")
set(CPACK_PACKAGE_FILE_NAME Glimmerbox-${PROJECT_VERSION}-${GLIMMERBOX_WINDOWS_ARCH})
set(CPACK_STRIP_FILES ON)
# The setup program: its name ends in -setup (windows-cpack-options.cmake),
# the script is ours (data/windows/NSIS.template.in, with these values).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows-cpack-options.cmake)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/data/windows)
set(CPACK_NSIS_EXECUTABLE ${GLIMMERBOX_MAKENSIS})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Glimmerbox)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_GLIMMERBOX_NSIS_TARGET ${GLIMMERBOX_NSIS_TARGET})
set(CPACK_GLIMMERBOX_ICON ${PROJECT_BINARY_DIR}/viewer/glimmerbox.ico)
set(CPACK_GLIMMERBOX_DESCRIPTION "Small, fast viewer for PNG and BMP images")
include(CPack)
