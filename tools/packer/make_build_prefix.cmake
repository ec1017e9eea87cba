# cmake -E env WINEPREFIX=... <Wine's settings> cmake -DPREFIX=<dir> -P make_build_prefix.cmake
# Makes the build's own Wine prefix afresh. Wine's own lines about making it
# stay out of the build log; they are shown only when the making fails.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND wineboot -i RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed (${result}):\n${output}")
endif()
