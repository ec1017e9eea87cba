# The registry calls that discovery makes (by kind, against the walk by full
# paths that the tests keep as the reference) with an empty and two crowded
# registries, the installer's start-up time (process start until its window
# is shown) and the size of its own code.
# Run inside a test bed: scripts/testbed-run.sh wine build/bin/bench_installer.exe
add_executable(bench_installer ${CMAKE_CURRENT_LIST_DIR}/app/bench_installer.cpp)
target_include_directories(bench_installer PRIVATE ${PROJECT_SOURCE_DIR}/tests/discovery
                                                   ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_installer PRIVATE discovery user32 advapi32)
add_dependencies(bench_installer installer)

# Started beside the installer, so that start-up can be printed as a ratio.
add_executable(trivial_window WIN32 ${CMAKE_CURRENT_LIST_DIR}/app/trivial_window.cpp)
target_link_options(trivial_window PRIVATE -municode)
target_link_libraries(trivial_window PRIVATE user32)
add_dependencies(bench_installer trivial_window)
