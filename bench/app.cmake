# The installer's start-up time (process start until its window is shown,
# with an empty and with a large registry) and the size of its own code.
# Run inside a test bed: scripts/testbed-run.sh wine build/bin/installer-bench.exe
add_executable(installer-bench app/installer_bench.cpp)
target_link_libraries(installer-bench PRIVATE user32 advapi32)
add_dependencies(installer-bench installer)
