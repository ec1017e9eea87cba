# Payload installation throughput: installs a large carried file and compares
# it with a plain write of the same bytes on the same disk.
set(bench_payload_file ${CMAKE_CURRENT_BINARY_DIR}/payload/BenchPayload.bin)
add_custom_command(
  OUTPUT ${bench_payload_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/payload
  COMMAND ${TARN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/payload/make_big_payload.py ${bench_payload_file} 64
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/payload/make_big_payload.py
  COMMENT "Writing the 64 MiB benchmark payload"
  VERBATIM)
add_executable(bench_payload ${CMAKE_CURRENT_LIST_DIR}/payload/bench_payload.cpp)
target_link_libraries(bench_payload PRIVATE payload record)
tarn_add_payload_files(bench_payload FILES ${bench_payload_file})
