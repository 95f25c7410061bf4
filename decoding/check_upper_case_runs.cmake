# Regenerates the upper-case table with Qt and fails when it differs from the one in the tree.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${KEPT}
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "Qt's upper-case mapping changed: copy ${OUTPUT} over ${KEPT}")
endif()
