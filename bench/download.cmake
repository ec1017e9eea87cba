# The download benchmark (bench/download/bench_download.sh) reads the
# installer's peak memory through this program.
add_executable(peak_memory ${CMAKE_CURRENT_LIST_DIR}/download/peak_memory.cpp)
target_link_options(peak_memory PRIVATE -municode)
target_link_libraries(peak_memory PRIVATE psapi advapi32)
