# Packs payload files into a test program as resources of type 3000, each
# under the resource name that the installer turns back into the file's name.
# Installers are made by the packer (tools/packer) from a maker folder; this
# is left for the payload tests, whose programs carry fixtures in themselves.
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
