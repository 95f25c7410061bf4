# Benchmarks of the decoding pass (as the window runs it) and of the command-line decoder's
# formatting.
add_executable(decoding_bench ${CMAKE_CURRENT_LIST_DIR}/decoding_bench.cpp)
target_link_libraries(decoding_bench PRIVATE orvens_decoding Qt6::Core benchmark::benchmark_main)
if(TARGET orvens_cli)
  target_link_libraries(decoding_bench PRIVATE orvens_cli)
  target_compile_definitions(decoding_bench PRIVATE ORVENS_BENCH_CLI=1)
endif()
