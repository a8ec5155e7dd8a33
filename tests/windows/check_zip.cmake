# The Windows package: cpack -G ZIP makes PACKAGE.zip in BUILD_DIR/package,
# holding PACKAGE/ with glimmerbox.exe, tavlin.exe, COPYING, README.txt and
# the licences of the libraries built in, and nothing else; unpacked, both
# programs run with nothing beside them.
#   cmake -DBUILD_DIR=... -DCPACK=... -DEMULATOR=<wine> -DPACKAGE=<name>
#         -DPNG_FILE=<a PNG> -P check_zip.cmake
set(out ${BUILD_DIR}/package)
execute_process(COMMAND ${CPACK} -G ZIP -B ${out} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
set(zip ${out}/${PACKAGE}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}:\n${log}")
endif()

set(unpacked ${out}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
file(GLOB_RECURSE files RELATIVE ${unpacked} ${unpacked}/*)
list(SORT files)
set(expected ${PACKAGE}/COPYING ${PACKAGE}/README.txt ${PACKAGE}/glimmerbox.exe
  ${PACKAGE}/licences/lcms2.txt ${PACKAGE}/licences/libpng.txt ${PACKAGE}/licences/zlib.txt ${PACKAGE}/tavlin.exe)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${files}\ninstead of\n  ${expected}")
endif()
# Each licence is its library's own text.
foreach(row "libpng|PNG Reference Library" "zlib|Jean-loup Gailly and Mark Adler" "lcms2|Marti Maria")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 library)
  list(GET row 1 words)
  file(READ ${unpacked}/${PACKAGE}/licences/${library}.txt text)
  if(NOT text MATCHES "${words}")
    message(FATAL_ERROR "licences/${library}.txt is not ${library}'s licence")
  endif()
endforeach()

# Alone in their folder, the programs start: no DLL is missing.
set(folder ${unpacked}/${PACKAGE})
execute_process(COMMAND ${EMULATOR} ${folder}/glimmerbox.exe --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^Glimmerbox [0-9.]+\r?\ntavlin ")
  message(FATAL_ERROR "glimmerbox.exe --version from the zip gave ${status}: ${version}")
endif()
execute_process(COMMAND ${EMULATOR} ${folder}/tavlin.exe info ${PNG_FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE info)
if(NOT status EQUAL 0 OR NOT info MATCHES "File format: PNG")
  message(FATAL_ERROR "tavlin.exe info from the zip gave ${status}: ${info}")
endif()
message("${zip}: ${files}")
