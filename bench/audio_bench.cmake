# The decoder's sensitivity sweep (side by side with multimon-ng) and its speed and memory on
# a long recording: bench/audio_sweep and bench/audio_speed run them.
add_executable(audio_sweep audio/audio_sweep.cpp)
target_link_libraries(audio_sweep PRIVATE orvens_audio orvens_audio_test_signal)
# bench/audio_speed needs the generator of the tests.
add_dependencies(audio_sweep make_test_audio)
