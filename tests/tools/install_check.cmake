# Installs the build into a fresh prefix and checks that every file is where
# the desktop looks for it (the viewer's files only in a build that has the
# viewer), that the installed desktop entry and AppStream
# metadata validate, and that the installed converter runs.
#   cmake -DBUILD_DIR= -DPREFIX= -DBINDIR= -DDATADIR= -DMANDIR= -DDOCDIR=
#         -DWITH_VIEWER= -DAPP_VERSION= -DTAVLIN_VERSION=
#         -DDESKTOP_FILE_VALIDATE= -DAPPSTREAMCLI= -P install_check.cmake

function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("${what} failed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The width and height in a PNG file's IHDR, as "WxH".
function(png_size path out_var)
  file(READ ${path} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 width_hex)
  string(SUBSTRING ${header} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  set(${out_var} "${width}x${height}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run_checked("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

set(app_id io.glimmerbox.Glimmerbox)
set(expected ${BINDIR}/tavlin ${MANDIR}/man1/tavlin.1 ${DOCDIR}/COPYING)
set(icon_sizes 16 24 32 48 64 128 256)
if(WITH_VIEWER)
  list(APPEND expected
    ${BINDIR}/glimmerbox
    ${MANDIR}/man1/glimmerbox.1
    ${DATADIR}/applications/${app_id}.desktop
    ${DATADIR}/metainfo/${app_id}.metainfo.xml)
  foreach(size ${icon_sizes})
    list(APPEND expected ${DATADIR}/icons/hicolor/${size}x${size}/apps/glimmerbox.png)
  endforeach()
endif()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    fail("not installed: ${file}")
  endif()
endforeach()

foreach(program ${BINDIR}/tavlin ${BINDIR}/glimmerbox)
  if(EXISTS ${PREFIX}/${program} AND NOT IS_DIRECTORY ${PREFIX}/${program})
    file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PREFIX}/${program} UNRESOLVED_DEPENDENCIES_VAR unresolved)
    if(unresolved)
      fail("${program} needs libraries that aren't there: ${unresolved}")
    endif()
  endif()
endforeach()

if(WITH_VIEWER)
  foreach(size ${icon_sizes})
    png_size(${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/glimmerbox.png found)
    if(NOT found STREQUAL "${size}x${size}")
      fail("the ${size}x${size} icon is ${found}")
    endif()
  endforeach()
endif()

# The manual pages' title lines name the program and its version.
function(expect_man_version page title version)
  file(STRINGS ${PREFIX}/${MANDIR}/man1/${page} heading REGEX "^\\.TH ")
  if(NOT heading MATCHES "\"${title} ${version}\"")
    fail("${page} says: ${heading}")
  endif()
endfunction()

string(REPLACE "." "\\." version_pattern "${TAVLIN_VERSION}")
run_checked("installed tavlin --version" ${PREFIX}/${BINDIR}/tavlin --version)
if(NOT run_output MATCHES "^tavlin ${version_pattern}\n")
  fail("installed tavlin --version says: ${run_output}")
endif()
expect_man_version(tavlin.1 tavlin ${version_pattern})
if(WITH_VIEWER)
  string(REPLACE "." "\\." app_version_pattern "${APP_VERSION}")
  expect_man_version(glimmerbox.1 Glimmerbox ${app_version_pattern})
endif()
if(WITH_VIEWER AND DESKTOP_FILE_VALIDATE)
  run_checked("desktop-file-validate" ${DESKTOP_FILE_VALIDATE} ${PREFIX}/${DATADIR}/applications/${app_id}.desktop)
  if(NOT run_output STREQUAL "")
    fail("desktop-file-validate warns:\n${run_output}")
  endif()
endif()
if(WITH_VIEWER AND APPSTREAMCLI)
  run_checked("appstreamcli validate" ${APPSTREAMCLI} validate --no-net ${PREFIX}/${DATADIR}/metainfo/${app_id}.metainfo.xml)
endif()
file(REMOVE_RECURSE ${PREFIX})
