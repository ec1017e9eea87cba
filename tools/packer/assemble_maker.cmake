# cmake -DSOURCE=<maker folder> -DDEST=<copy> [-DDEMO=<plug-in file>] -P assemble_maker.cmake
# Copies a maker folder into the build folder afresh (nothing stale stays) and
# adds the demo plug-in to its files/ when the maker carries no plug-in.
file(REMOVE_RECURSE ${DEST})
file(MAKE_DIRECTORY ${DEST}/files)
file(GLOB entries LIST_DIRECTORIES true ${SOURCE}/*)
foreach(entry ${entries})
  file(COPY ${entry} DESTINATION ${DEST})
endforeach()
if(DEMO)
  file(GLOB plugins ${DEST}/files/*.8bf ${DEST}/files/*.8BF)
  if(NOT plugins)
    file(COPY ${DEMO} DESTINATION ${DEST}/files)
  endif()
endif()
