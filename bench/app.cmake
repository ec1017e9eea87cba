# The installer's start-up time (process start until its window is shown,
# with an empty and with a large registry) and the size of its own code.
# Run inside a test bed: scripts/testbed-run.sh wine build/bin/bench_installer.exe
add_executable(bench_installer ${CMAKE_CURRENT_LIST_DIR}/app/bench_installer.cpp)
target_link_libraries(bench_installer PRIVATE user32 advapi32)
add_dependencies(bench_installer installer)
