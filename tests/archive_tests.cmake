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
