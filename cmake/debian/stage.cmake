# Run by cpack on the staged install, before it packs it: the programs
# (stripped by cpack) without the sections nothing reads, the manual pages
# gzipped, and the licence where Debian keeps it: the copyright file and the
# changelog in /usr/share/doc/glimmerbox, in place of COPYING in the
# install's own documentation folder.

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(install_doc ${root}/${CPACK_GLIMMERBOX_DOCDIR})

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status})")
  endif()
endfunction()

if(CPACK_GLIMMERBOX_STRIP)
  file(GLOB programs ${root}/${CPACK_GLIMMERBOX_BINDIR}/*)
  foreach(program IN LISTS programs)
    run_checked(${CPACK_GLIMMERBOX_STRIP} --remove-section=.comment --remove-section=.note ${program})
  endforeach()
endif()

file(GLOB pages ${root}/${CPACK_GLIMMERBOX_MANDIR}/man*/*.[1-9])
foreach(page IN LISTS pages)
  run_checked(gzip -9nf ${page})
endforeach()

file(REMOVE ${install_doc}/COPYING)
file(GLOB left ${install_doc}/*)
if(NOT left)
  file(REMOVE_RECURSE ${install_doc})
endif()
file(COPY ${CPACK_GLIMMERBOX_DEB_DOCS}/copyright ${CPACK_GLIMMERBOX_DEB_DOCS}/changelog
  DESTINATION ${doc}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
run_checked(gzip -9nf ${doc}/changelog)
