# Little CMS 2 on the build machine, as lcms2::lcms2 for every part of the
# tree (the conversion library reads images' profiles with it). The Windows
# build defines the same target on the static library that
# scripts/deps-win32.sh builds (cmake/windows.cmake). Included once by the
# top-level CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
add_library(lcms2::lcms2 INTERFACE IMPORTED)
target_link_libraries(lcms2::lcms2 INTERFACE PkgConfig::LCMS2)
