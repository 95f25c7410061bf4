# One keystroke in a 10,000-line paste box through the real window: gui_bench.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui/keystroke_bench.cpp)
target_link_libraries(gui_bench PRIVATE orvens_gui Qt6::Test benchmark::benchmark)
