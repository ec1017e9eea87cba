# Packs payload files into a program as resources of type 3000, each under the
# resource name that the installer turns back into the file's name.
#
#   tarn_add_payload(<target>)
#     Carries every file of payload/files (except README.md and files whose
#     names start with "."). Until that folder holds a plug-in (*.8bf) of its
#     own, the project's demo plug-in SwirlenGlimoraDemo.8bf is carried too.
#
#   tarn_add_payload_files(<target> FILES <files...> [DEPENDS <targets or files...>])
#     Carries exactly the given files (generator expressions allowed).
#
# A file for which no resource name exists stops the build with a message that
# names it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The interpreter by path: a command given as a target would be run through
# the cross-compiling emulator.
set(TARN_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")

set(TARN_PAYLOAD_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/make_payload_rc.py CACHE INTERNAL "")
set(TARN_PAYLOAD_FILES_DIR ${CMAKE_CURRENT_LIST_DIR}/files CACHE INTERNAL "")

function(tarn_add_payload_files target)
  cmake_parse_arguments(P "" "" "FILES;DEPENDS" ${ARGN})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload.rc)
  add_custom_command(
    OUTPUT ${rc}
    COMMAND ${TARN_PYTHON} ${TARN_PAYLOAD_GENERATOR} rc --output ${rc} ${P_FILES}
    DEPENDS ${TARN_PAYLOAD_GENERATOR} ${P_FILES} ${P_DEPENDS}
    COMMENT "Packing the payload of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${rc})
endfunction()

function(tarn_add_payload target)
  file(GLOB entries LIST_DIRECTORIES false CONFIGURE_DEPENDS ${TARN_PAYLOAD_FILES_DIR}/*)
  set(files)
  set(has_plugin FALSE)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(name STREQUAL "README.md" OR name MATCHES "^\\.")
      continue()
    endif()
    list(APPEND files ${entry})
    if(name MATCHES "\\.[8][bB][fF]$")
      set(has_plugin TRUE)
    endif()
  endforeach()
  set(depends)
  if(NOT has_plugin)
    list(APPEND files $<TARGET_FILE:swirlen_glimora_demo>)
    list(APPEND depends swirlen_glimora_demo)
  endif()
  tarn_add_payload_files(${target} FILES ${files} DEPENDS ${depends})
endfunction()
