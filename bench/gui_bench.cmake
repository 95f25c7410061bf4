# Keystrokes and whole texts of 10,000 to 1,000,000 lines in the paste box, the window beside the bare editor: gui_bench.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui/keystroke_bench.cpp)
target_link_libraries(gui_bench PRIVATE orvens_gui Qt6::Test benchmark::benchmark)

# A 50 MB log opened in the window against the bare editor, and a followed line's delay:
# open_bench (one measurement per process; bench/open_large runs them all).
add_executable(open_bench ${CMAKE_CURRENT_LIST_DIR}/gui/open_bench.cpp)
target_link_libraries(open_bench PRIVATE orvens_gui)

# The records table over a million records: open, page scroll, sort, memory (records_table_bench).
add_executable(records_table_bench ${CMAKE_CURRENT_LIST_DIR}/gui/records_table_bench.cpp)
target_link_libraries(records_table_bench PRIVATE orvens_gui)

# A frame's record in the window while it listens, against orvens-decode --listen on the same
# sound (listen_bench; needs pulseaudio and paplay).
add_executable(listen_bench ${CMAKE_CURRENT_LIST_DIR}/gui/listen_bench.cpp)
target_include_directories(listen_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(listen_bench PRIVATE orvens_gui orvens_audio_test_signal Qt6::Test)
add_dependencies(listen_bench orvens-decode)
target_compile_definitions(listen_bench PRIVATE ORVENS_DECODE_PROGRAM="$<TARGET_FILE:orvens-decode>")

# The archive's chart over a SQLite archive: opening on all of it and zoom steps, beside the
# bare per-column query (archive_chart_bench [RECEPTIONS]).
add_executable(archive_chart_bench ${CMAKE_CURRENT_LIST_DIR}/gui/archive_chart_bench.cpp)
target_link_libraries(archive_chart_bench PRIVATE orvens_gui)
