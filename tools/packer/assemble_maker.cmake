# cmake -DSOURCE=<maker folder> -DDEST=<copy> [-DDEMO=<plug-in file> -DDEMO64=<plug-in file> [-DDEMO_AS=<name>]]
#       [-DEXTRA=<path in the copy>|<file>,...] -P assemble_maker.cmake
# Copies a maker folder into the build folder afresh (nothing stale stays) and
# adds the demo plug-in's builds when the maker carries no plug-in: the 32-bit
# one into files/x86/ and the 64-bit one into files/x64/; with DEMO_AS, the
# 32-bit one directly into files/ under that name (carried for the machine its
# header names) and the 64-bit one into files/x64/ under that name.
file(REMOVE_RECURSE ${DEST})
file(MAKE_DIRECTORY ${DEST}/files)
file(GLOB entries LIST_DIRECTORIES true ${SOURCE}/*)
foreach(entry ${entries})
  file(COPY ${entry} DESTINATION ${DEST})
endforeach()
if(DEMO)
  file(GLOB_RECURSE plugins ${DEST}/files/*.8bf ${DEST}/files/*.8BF)
  if(NOT plugins)
    if(DEMO_AS)
      file(COPY_FILE ${DEMO} "${DEST}/files/${DEMO_AS}")
      file(MAKE_DIRECTORY ${DEST}/files/x64)
      file(COPY_FILE ${DEMO64} "${DEST}/files/x64/${DEMO_AS}")
    else()
      file(COPY ${DEMO} DESTINATION ${DEST}/files/x86)
      file(COPY ${DEMO64} DESTINATION ${DEST}/files/x64)
    endif()
  endif()
endif()
if(EXTRA)
  string(REPLACE "," ";" pairs "${EXTRA}")
  foreach(pair ${pairs})
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 where)
    list(GET parts 1 file)
    get_filename_component(folder "${DEST}/${where}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${file}" "${DEST}/${where}")
  endforeach()
endif()
