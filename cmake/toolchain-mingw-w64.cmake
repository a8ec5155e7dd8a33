# What both MinGW-w64 toolchain files share; they set
# GLIMMERBOX_MINGW_TRIPLE first. Debian's cross compilers in their posix
# flavour (std::thread works), windres, Wine to run what is built, and
# static linking, so that an .exe needs no DLL beside it.
#
# GLIMMERBOX_WIN32_DEPS names the folder that scripts/deps-win32.sh filled
# (libpng per architecture); build-win32-deps in the source tree if unset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

if(NOT GLIMMERBOX_WIN32_DEPS)
  get_filename_component(GLIMMERBOX_WIN32_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-win32-deps ABSOLUTE)
endif()
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLIMMERBOX_WIN32_DEPS)

set(CMAKE_C_COMPILER ${GLIMMERBOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIMMERBOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIMMERBOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GLIMMERBOX_MINGW_TRIPLE} ${GLIMMERBOX_WIN32_DEPS}/${GLIMMERBOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static archives, never the DLL import libraries beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs the Windows test programs through Wine.
find_program(GLIMMERBOX_WINE wine)
if(GLIMMERBOX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLIMMERBOX_WINE})
endif()
