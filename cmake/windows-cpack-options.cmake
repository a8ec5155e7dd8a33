# Read by cpack for each generator of the Windows packages
# (CPACK_PROJECT_CONFIG_FILE in windows-package.cmake): the setup program
# is named Glimmerbox-VERSION-ARCH-setup.exe, beside the zip of the same
# name.
if(CPACK_GENERATOR STREQUAL "NSIS")
  string(APPEND CPACK_PACKAGE_FILE_NAME -setup)
endif()
