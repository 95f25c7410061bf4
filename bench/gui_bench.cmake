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
