# What the Windows installer carries beside orvens-decode.exe: the README, the manual page as
# plain text (Windows has no man) and the copyright, in doc/.
configure_file(orvens-decode.1.in orvens-decode.1 @ONLY)
find_program(GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.txt
  COMMAND ${GROFF} -man -Tutf8 -P-cbou ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.1
          > ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.txt
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.1)
add_custom_target(orvens_windows_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.txt)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvens-decode.txt DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION doc RENAME README.txt)
install(FILES copyright DESTINATION doc RENAME copyright.txt)
