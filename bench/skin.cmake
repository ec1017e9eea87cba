# Full paints of a skinned 500 x 292 window with the installer's controls:
# time per paint (without the fixed 50 ms wait) and the GDI calls it makes.
# Run inside a test bed: scripts/testbed-run.sh wine build/bin/bench_skin.exe
add_executable(bench_skin ${CMAKE_CURRENT_LIST_DIR}/skin/bench_skin.cpp)
target_link_libraries(bench_skin PRIVATE skin)
