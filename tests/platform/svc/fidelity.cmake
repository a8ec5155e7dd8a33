# The fidelity guard, run by CTest: our Win32 subset must not drift from
# the real API. Both modes compile against the Windows headers of Debian's
# MinGW-w64 cross compiler (nothing is linked or run).
#
#   -DMODE=headers -DCC=<i686-w64-mingw32-gcc> -DGENERATOR=<probe generator>
#                  -DHEADERS=<platform/include/win32> -DPROBE=<probe.c to write>
#     Our headers' constants, functions, typedefs, handles and records,
#     compared one by one with Windows' (see fidelity_probe_gen.cpp).
#
#   -DMODE=sources -DCXX=<i686-w64-mingw32-g++> -DSOURCE_DIR=<repository>
#                  -DSHIM=<folder with libpng's, zlib's and Little CMS's headers only>
#                  -DGENERATED=<the build's generated headers (the viewer's version)>
#                  -DTAVLIN_GENERATED=<the library's generated header (its version)>
#     The library, the viewer and the Win32-style test programs, unchanged,
#     with -fsyntax-only -std=c++20: whatever of ours they use must be
#     Windows' too. The folders are globbed now, so that sources added since
#     the build was configured are included. A test program that uses the
#     testing seam (win32_testing.h) is ours alone and is left out.

function(fidelity_skip reason)
  message("SKIPPED: ${reason}")
endfunction()

function(check_headers)
  if(NOT EXISTS "${CC}")
    fidelity_skip("no MinGW-w64 C compiler (package gcc-mingw-w64-i686)")
    return()
  endif()
  file(GLOB headers "${HEADERS}/*.h")
  list(FILTER headers EXCLUDE REGEX "/testing_[^/]*\\.h$")
  list(SORT headers)
  execute_process(COMMAND "${GENERATOR}" "${PROBE}" ${headers} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the probe generator failed (${status})")
  endif()
  execute_process(COMMAND "${CC}" -fsyntax-only -std=gnu11 -fmax-errors=0 "${PROBE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message("${out}${err}")
    message(FATAL_ERROR "our Win32 headers differ from Windows' (see the errors above; the probe is ${PROBE})")
  endif()
  message("our Win32 headers agree with Windows'")
endfunction()

function(uses_testing_seam source result)
  file(STRINGS "${source}" seam REGEX "#[ \t]*include[ \t]*[<\"](win32_testing\\.h|win32/testing_)")
  if(seam)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(check_sources)
  if(NOT EXISTS "${CXX}")
    fidelity_skip("no MinGW-w64 C++ compiler (package g++-mingw-w64-i686)")
    return()
  endif()
  file(GLOB sources "${SOURCE_DIR}/convert/*.cpp" "${SOURCE_DIR}/viewer/*.cpp" "${SOURCE_DIR}/viewer/core/*.cpp"
                    "${SOURCE_DIR}/tests/platform/qt/winapp/*.cpp")
  list(SORT sources)
  set(failed "")
  set(checked 0)
  foreach(source ${sources})
    uses_testing_seam("${source}" seam)
    if(seam)
      message("left out (uses the testing seam): ${source}")
      continue()
    endif()
    execute_process(COMMAND "${CXX}" -fsyntax-only -std=c++20 "-I${SOURCE_DIR}/convert" "-I${SOURCE_DIR}/viewer/core"
                            "-I${GENERATED}" "-I${TAVLIN_GENERATED}" "-I${SHIM}" "${source}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    math(EXPR checked "${checked} + 1")
    if(NOT status EQUAL 0)
      message("${out}${err}")
      list(APPEND failed "${source}")
    endif()
  endforeach()
  if(failed)
    list(JOIN failed "\n  " names)
    message(FATAL_ERROR "these sources don't compile against Windows' headers:\n  ${names}")
  endif()
  message("${checked} sources compile against Windows' headers")
endfunction()

if(MODE STREQUAL "headers")
  check_headers()
elseif(MODE STREQUAL "sources")
  check_sources()
else()
  message(FATAL_ERROR "MODE must be headers or sources")
endif()
