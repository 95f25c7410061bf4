# The window's tests: the real Form1 on the offscreen platform, driven through its controls'
# object names.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(window_snapshot gui/window_snapshot.cpp)
target_link_libraries(window_snapshot PRIVATE orvens_gui)
