# The records model on a bare text document, and a log's records without one.
add_executable(model_tests model/text_records_test.cpp model/chart_plot_test.cpp
  model/time_axis_test.cpp)
target_link_libraries(model_tests PRIVATE orvens_model GTest::gtest)
gtest_discover_tests(model_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The window's tests: the real Form1 on the offscreen platform, driven through its controls'
# object names.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(window_snapshot shell/window_snapshot.cpp)
target_link_libraries(window_snapshot PRIVATE orvens_gui)

add_executable(gui_tests
  shell/gui_test_main.cpp
  shell/main_window_test.cpp
  shell/window_layout_test.cpp
  shell/info_and_exit_test.cpp
  shell/window_keyboard_test.cpp
  shell/window_text_test.cpp
  shell/log_files_test.cpp
  shell/paste_box_test.cpp
  shell/desktop_window_test.cpp
  shell/window_records_test.cpp
  shell/received_time_test.cpp
  shell/log_follower_test.cpp
  shell/follow_log_test.cpp
  view/chart_window_test.cpp
  view/archive_chart_window_test.cpp
  shell/window_archive_test.cpp
  shell/archive_fixture.h
  shell/follow_witness.h
  view/records_table_test.cpp
  shell/window_fixture.h
)
target_link_libraries(gui_tests PRIVATE orvens_gui Qt6::Test GTest::gtest)
# The archive's chart over a PostgreSQL server the tests start themselves.
find_package(PostgreSQL REQUIRED)
target_link_libraries(gui_tests PRIVATE PostgreSQL::PostgreSQL)
# The export is compared with what the command-line decoder writes.
add_dependencies(gui_tests orvens-decode)
target_compile_definitions(gui_tests PRIVATE ORVENS_DECODE_PROGRAM="$<TARGET_FILE:orvens-decode>")
gtest_discover_tests(gui_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# conf.ini and the screenshot, on their own and through the window.
add_executable(shell_export_tests
  shell/gui_test_main.cpp
  configuration/configuration_test.cpp
  shell/line_cutter_test.cpp
  export/screenshot_test.cpp
  shell/screenshot_window_test.cpp
)
target_link_libraries(shell_export_tests PRIVATE orvens_gui Qt6::Test GTest::gtest)
gtest_discover_tests(shell_export_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The window on a real X server: stale pixels that only a display server keeps. The offscreen
# platform cannot show them, so these run under Xvfb.
add_executable(gui_screen_tests
  shell/gui_test_main.cpp
  shell/on_screen_test.cpp
  shell/clipboard_screen_test.cpp
  shell/small_screen_test.cpp
  shell/window_manager.h
  shell/window_fixture.h
)
target_link_libraries(gui_screen_tests PRIVATE orvens_gui Qt6::Test GTest::gtest)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME gui_screen_tests
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:gui_screen_tests>)
  set_tests_properties(gui_screen_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  # No stale pixels at twice the scale either, on a screen that holds the window.
  add_test(NAME gui_on_screen.1600x1400_at_2
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1400x24" $<TARGET_FILE:gui_screen_tests>
            --gtest_filter=OnScreen.*)
  set_tests_properties(gui_on_screen.1600x1400_at_2 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=2")
  # Every control within reach on a small screen, or at a high scale.
  foreach(screen IN ITEMS "1280x1024:2" "1366x768:1.25")
    string(REPLACE ":" ";" parts "${screen}")
    list(GET parts 0 size)
    list(GET parts 1 scale)
    add_test(NAME gui_small_screen.${size}_at_${scale}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 ${size}x24" $<TARGET_FILE:gui_screen_tests>
              --gtest_filter=SmallScreen.*)
    set_tests_properties(gui_small_screen.${size}_at_${scale} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=${scale}")
  endforeach()
else()
  add_test(NAME gui_screen_tests
    COMMAND ${CMAKE_COMMAND} -E echo "xvfb-run is missing: the on-screen tests are skipped")
  set_tests_properties(gui_screen_tests PROPERTIES SKIP_REGULAR_EXPRESSION "xvfb-run is missing")
endif()

# orvens-telemetry's command line, the built program end to end.
foreach(case IN ITEMS screenshot_converted screenshot_failures help_version_usage
                      screenshot_planted screenshot_read_only_png screenshot_special_files
                      screenshot_converter_limits screenshot_long_line chart_outputs
                      chart_failures screenshot_stop_signals screenshot_not_png
                      configuration_faults messages_escaped follow_long_line)
  add_test(NAME orvens_telemetry.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/command_line $<TARGET_FILE:orvens-telemetry> ${case})
  set_tests_properties(orvens_telemetry.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# Sound through the window: recordings, doubtful values, a sound card live (against a
# PulseAudio server each test starts itself), the waterfall strip.
add_executable(window_audio_tests shell/gui_test_main.cpp shell/window_audio_test.cpp
               shell/null_sink.h view/waterfall_test.cpp)
target_link_libraries(window_audio_tests PRIVATE orvens_gui orvens_audio orvens_audio_test_signal
                      Qt6::Test GTest::gtest)
add_dependencies(window_audio_tests orvens-decode)
target_compile_definitions(window_audio_tests PRIVATE
                           ORVENS_DECODE_PROGRAM="$<TARGET_FILE:orvens-decode>")
gtest_discover_tests(window_audio_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
