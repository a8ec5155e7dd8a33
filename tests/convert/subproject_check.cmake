# Configures, builds and runs the consumer project in tests/convert/consumer
# against this tree: -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/convert/consumer -B ${WORK_DIR}
                        -DGLIMMERBOX_SOURCE_DIR=${SOURCE_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The consumer project doesn't configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target tavlin_consumer
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The consumer project doesn't build:\n${output}")
endif()
execute_process(COMMAND ${WORK_DIR}/tavlin_consumer RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "${VERSION} ${VERSION}\n")
  message(FATAL_ERROR "The consumer printed '${output}' (exit ${status}), not '${VERSION} ${VERSION}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
