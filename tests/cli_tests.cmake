# The command-line decoder: its library on its own, then the built program end to end.
add_executable(cli_tests cli/command_line_test.cpp)
target_link_libraries(cli_tests PRIVATE orvens_cli GTest::gtest_main)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60)

# The scripts start the program by one path; a cross-built one runs through the emulator (wine).
set(orvens_decode_run $<TARGET_FILE:orvens-decode>)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(orvens_decode_run ${CMAKE_BINARY_DIR}/bin/orvens-decode-run)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  file(GENERATE OUTPUT ${orvens_decode_run}
       CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:orvens-decode> \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
endif()

foreach(case IN ITEMS worked_example_jsonl csv_layout_header files_and_standard_input
                      unreadable_file usage_errors help_and_version any_bytes_give_valid_json
                      failed_writes csv_safe utf16_logs reader_stops_early
                      control_characters_in_names received_times
                      bytes_as_they_are)
  add_test(NAME orvens_decode.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/end_to_end ${orvens_decode_run} ${case})
  if(WIN32)
    set_tests_properties(orvens_decode.${case} PROPERTIES ENVIRONMENT ORVENS_TEST_WINDOWS=1)
  endif()
endforeach()

# --follow against a log that grows, shrinks and is replaced while it runs.
set(follow_cases appends_truncation_rotation missing_file_and_csv utf16_log usage_errors
                 rewritten_at_once copy_truncate_mid_line moved_away_and_back blocked_output
                 dates_carried)
if(NOT WIN32)
  list(APPEND follow_cases replaced_by_endless_or_fifo)  # links to devices and FIFOs
endif()
foreach(case IN LISTS follow_cases)
  add_test(NAME orvens_decode.follow.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/follow ${orvens_decode_run} ${case})
  set_tests_properties(orvens_decode.follow.${case} PROPERTIES TIMEOUT 60)
  if(WIN32)
    set_tests_properties(orvens_decode.follow.${case} PROPERTIES ENVIRONMENT ORVENS_TEST_WINDOWS=1)
  endif()
endforeach()
