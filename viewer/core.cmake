# The viewer's plain parts, on our Win32 subset's plain core and the
# conversion library alone (no window system): the state record and its
# name tables, the settings, the check of a BMP file's bitmap, the
# properties the loaders record, the Image Information text, the layout and
# drawing of the image, and its encoding as a PNG file. The viewer
# is built on them, and the command-line converter prints the viewer's
# Image Information lines with them, also in a build without Qt, which has
# no viewer. The top-level CMakeLists.txt includes this file once.
add_library(glimmerbox_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export.cpp)
target_include_directories(glimmerbox_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(glimmerbox_core PUBLIC tavlin win32core)
