# The archive at a club's scale (bench/archive_scale runs it with orvens-decode's own figures).
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
find_package(PostgreSQL REQUIRED)
target_include_directories(archive_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive)
target_link_libraries(archive_bench PRIVATE orvens_archive PostgreSQL::PostgreSQL Threads::Threads)
