# A third layout that only these tests know (third_layout/layout_c.h), compiled into its own
# copy of the decoding core, the record formats, the command line and the window: the proof
# that a new layout needs nothing but its table. The programs and the other tests keep the
# real layouts alone.
function(orvens_sources_of result)
  set(all)
  foreach(target IN LISTS ARGN)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND all ${source})
    endforeach()
  endforeach()
  set(${result} ${all} PARENT_SCOPE)
endfunction()

set(third_layout_definition ORVENS_TEST_LAYOUTS="tests/third_layout/layout_c.h")

orvens_sources_of(third_layout_core orvens_decoding orvens_records)
add_library(orvens_third_layout_core OBJECT ${third_layout_core}
            ${PROJECT_SOURCE_DIR}/cli/command_line.cpp)
target_include_directories(orvens_third_layout_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(orvens_third_layout_core PUBLIC ${third_layout_definition})
target_link_libraries(orvens_third_layout_core PUBLIC Threads::Threads PRIVATE orvens_version)

add_executable(third_layout_tests
  decoding/layout_table_test.cpp
  third_layout/third_layout_test.cpp
)
target_link_libraries(third_layout_tests PRIVATE orvens_third_layout_core GTest::gtest_main)
gtest_discover_tests(third_layout_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX third_layout.)

if(ORVENS_GUI)
  # The window decodes sound too: the decoder reads frames by the same tables.
  # The window keeps and charts the archive too.
  orvens_sources_of(third_layout_gui orvens_audio orvens_files orvens_configuration orvens_archive
                    orvens_model orvens_view orvens_export orvens_gui)
  find_package(SQLite3 REQUIRED)
  find_package(PostgreSQL REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(THIRD_LAYOUT_SOUND REQUIRED IMPORTED_TARGET sndfile fftw3f libpulse)
  add_executable(third_layout_window_tests
    ${third_layout_gui}
    shell/gui_test_main.cpp
    third_layout/third_layout_window_test.cpp
  )
  target_link_libraries(third_layout_window_tests PRIVATE orvens_third_layout_core
                        orvens_follow orvens_version PkgConfig::THIRD_LAYOUT_SOUND Qt6::Widgets
                        Qt6::Charts Qt6::Svg Qt6::Test GTest::gtest SQLite::SQLite3
                        PostgreSQL::PostgreSQL)
  gtest_discover_tests(third_layout_window_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX third_layout.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
