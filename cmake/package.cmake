# The Debian package: `cpack -G DEB` in a configured and built folder makes
# glimmerbox_VERSION_amd64.deb from the install rules, under /usr, with the
# programs stripped, the manual pages gzipped, the copyright file and the
# changelog in /usr/share/doc/glimmerbox and the run-time dependencies read
# from the binaries by dpkg-shlibdeps. scripts/package.sh makes a release
# build with Debian's hardening flags and packages it.

if(WIN32 OR NOT UNIX)
  return()
endif()

set(GLIMMERBOX_DEB_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(GLIMMERBOX_DEB_STAGE ${CMAKE_BINARY_DIR}/debian-doc)
set(GLIMMERBOX_MAINTAINER "The Glimmerbox developers <maintainers@glimmerbox.invalid>")
set(GLIMMERBOX_HOMEPAGE https://glimmerbox.invalid/)

# deb_license_text(FILE OUT_VAR): a licence file as the body of a License
# field of the copyright file: each line indented, a run of blank lines as
# one " .", none at the end.
function(deb_license_text file out_var)
  file(STRINGS ${file} lines)
  set(body "")
  set(blank FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
      set(blank TRUE)
      continue()
    endif()
    if(blank AND NOT body STREQUAL "")
      string(APPEND body "\n .")
    endif()
    string(APPEND body "\n ${line}")
    set(blank FALSE)
  endforeach()
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

file(STRINGS ${PROJECT_SOURCE_DIR}/COPYING copyright_line REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" GLIMMERBOX_COPYRIGHT "${copyright_line}")
deb_license_text(${PROJECT_SOURCE_DIR}/COPYING GLIMMERBOX_LICENSE_TEXT)
deb_license_text(${PROJECT_SOURCE_DIR}/tests/data/pngsuite/LICENSE PNGSUITE_LICENSE_TEXT)
configure_file(${GLIMMERBOX_DEB_DIR}/copyright.in ${GLIMMERBOX_DEB_STAGE}/copyright @ONLY)

execute_process(COMMAND date -u -R -d "${GLIMMERBOX_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE GLIMMERBOX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "GLIMMERBOX_RELEASE_DATE is not a date: ${GLIMMERBOX_RELEASE_DATE}")
endif()
configure_file(${GLIMMERBOX_DEB_DIR}/changelog.in ${GLIMMERBOX_DEB_STAGE}/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Glimmerbox developers")
set(CPACK_PACKAGE_CONTACT ${GLIMMERBOX_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${GLIMMERBOX_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast viewer for PNG and BMP images")
set(CPACK_PACKAGE_DESCRIPTION
"Glimmerbox shows one PNG or BMP image at a time, centred in its window over
a background colour. An image larger than the window is reduced to fit, and
the Stretch option enlarges smaller ones too; images whose pixels are not
square are shown in their true proportions.

Transparent PNG pixels are composited over the image's own background colour
or a colour of your choice, with gamma correction for the display. The
viewer lists an image's properties, saves it as PNG or BMP and copies it to
the clipboard.

The package also holds tavlin, a command-line converter between PNG files
and device-independent bitmaps.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GLIMMERBOX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${GLIMMERBOX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Run by cpack on the staged files, before it makes the package: Debian's
# places and forms for the programs and the documentation (stage.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${GLIMMERBOX_DEB_DIR}/stage.cmake)
set(CPACK_GLIMMERBOX_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_GLIMMERBOX_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_GLIMMERBOX_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_GLIMMERBOX_DEB_DOCS ${GLIMMERBOX_DEB_STAGE})
set(CPACK_GLIMMERBOX_STRIP ${CMAKE_STRIP})

include(CPack)
