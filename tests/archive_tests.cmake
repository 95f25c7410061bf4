# The archive: its SQLite file, and a PostgreSQL server the tests start themselves.
add_executable(archive_tests
  archive/sqlite_archive_test.cpp
  archive/postgres_archive_test.cpp
)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
target_link_libraries(archive_tests PRIVATE orvens_archive SQLite::SQLite3 PostgreSQL::PostgreSQL
                      GTest::gtest_main)
gtest_discover_tests(archive_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# orvens-decode with the archive, end to end.
foreach(case IN ITEMS stored_and_given_back undated_records usage_errors locked_and_unwritable
                      names_in_messages shared_archive_unreachable follow_stores_each_line)
  add_test(NAME orvens_decode.archive.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/archive $<TARGET_FILE:orvens-decode> ${case})
  set_tests_properties(orvens_decode.archive.${case} PROPERTIES TIMEOUT 60)
endforeach()
if(ORVENS_AUDIO)
  add_test(NAME orvens_decode.archive.sound_is_archived
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/archive $<TARGET_FILE:orvens-decode>
                   sound_is_archived $<TARGET_FILE:make_test_audio>)
  set_tests_properties(orvens_decode.archive.sound_is_archived
                       PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
