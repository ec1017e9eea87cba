# cmake -E env WINEPREFIX=... <Wine's settings> cmake -DPREFIX=<dir> -P make_build_prefix.cmake
# Makes the build's own Wine prefix afresh, with the faces of the installer's
# languages (DIALOG_FONTS). Wine's own lines about making it
# stay out of the build log; they are shown only when the making fails.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND wineboot -i RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed (${result}):\n${output}")
endif()
# The packer measures texts in Japanese, Chinese and Korean in the faces
# the installer draws them in (see the script).
execute_process(COMMAND bash ${DIALOG_FONTS} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DIALOG_FONTS} failed (${result}):\n${output}")
endif()
