# The installer's size apart from its resources, section by section.
# Run: scripts/testbed-run.sh wine build/bin/bench_size.exe [programs...]
add_executable(bench_size ${CMAKE_CURRENT_LIST_DIR}/size/bench_size.cpp)
target_link_libraries(bench_size PRIVATE shell32)
add_dependencies(bench_size installer)
