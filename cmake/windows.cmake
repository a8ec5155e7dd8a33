# The Windows build (cmake/toolchain-mingw-w64-*.cmake): the same library,
# viewer and converter, on the real Windows headers and import libraries.
# Our Win32 subset (platform/) is not built; its targets stand here as
# interface targets on the system libraries, so that <windows.h> is
# Windows' own and every target links as it does on Linux. Included once by
# the top-level CMakeLists.txt.

# The plain core: global memory, files, registry, GDI.
add_library(win32core INTERFACE)
target_link_libraries(win32core INTERFACE kernel32 gdi32 advapi32)
# The screen: windows, dialogs, common dialogs, drag and drop, clipboard;
# and the order of names (shlwapi).
add_library(win32ui INTERFACE)
target_link_libraries(win32ui INTERFACE win32core user32 comdlg32 shell32 shlwapi)
# The program's entry point is the C run-time's, which calls WinMain.
add_library(win32main INTERFACE)
target_link_libraries(win32main INTERFACE win32ui)

# Little CMS, the static library that scripts/deps-win32.sh builds per
# architecture from Debian's source package (GLIMMERBOX_WIN32_DEPS): the
# same target name as on Linux (cmake/lcms2.cmake).
find_path(GLIMMERBOX_LCMS2_INCLUDE_DIR lcms2.h)
find_library(GLIMMERBOX_LCMS2_LIBRARY NAMES lcms2)
if(NOT GLIMMERBOX_LCMS2_INCLUDE_DIR OR NOT GLIMMERBOX_LCMS2_LIBRARY)
  message(FATAL_ERROR "no Little CMS for ${CMAKE_SYSTEM_PROCESSOR} in ${GLIMMERBOX_WIN32_DEPS} (scripts/deps-win32.sh builds it)")
endif()
add_library(lcms2::lcms2 STATIC IMPORTED)
set_target_properties(lcms2::lcms2 PROPERTIES
  IMPORTED_LOCATION ${GLIMMERBOX_LCMS2_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${GLIMMERBOX_LCMS2_INCLUDE_DIR})

# The tools that run during the build (the icon's generator) are built for
# the build machine with its own C++ compiler and libraries.
find_program(GLIMMERBOX_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
if(NOT GLIMMERBOX_HOST_CXX)
  message(FATAL_ERROR "the Windows build needs a C++ compiler for the build machine (package g++)")
endif()

# glimmerbox_add_host_executable(NAME SOURCES... LIBS...): builds NAME for
# the build machine into the build folder, by the target NAME;
# GLIMMERBOX_HOST_<NAME> (in the caller's scope) is its path, to name in a
# custom command's COMMAND and DEPENDS (with the target NAME beside it when
# the command is in another folder).
function(glimmerbox_add_host_executable name)
  cmake_parse_arguments(H "" "" "SOURCES;LIBS" ${ARGN})
  set(program ${CMAKE_CURRENT_BINARY_DIR}/host/${name})
  set(sources)
  foreach(source ${H_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(libs)
  foreach(lib ${H_LIBS})
    list(APPEND libs -l${lib})
  endforeach()
  add_custom_command(OUTPUT ${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/host
    COMMAND ${GLIMMERBOX_HOST_CXX} -std=c++20 -O2 -o ${program} ${sources} ${libs}
    DEPENDS ${sources}
    COMMENT "Building ${name} for the build machine"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${program})
  set(GLIMMERBOX_HOST_${name} ${program} PARENT_SCOPE)
endfunction()
