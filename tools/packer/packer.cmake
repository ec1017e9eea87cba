# Builds an installer the way a maker does: the packer writes the maker
# folder's texts, files and pictures into the linked stub.
#
#   tarn_pack_installer(<target> STUB <stub target> MAKER <maker folder>
#                       OUTPUT <file> [DEMO_PLUGIN <target> [DEMO_AS <name>]
#                       [DEMO64 <file> <target>]]
#                       [EXTRA_FILES <path in the copy> <file> ...] [DEPENDS <targets>]
#                       [COPY <name>])
#     Adds <target>, which makes OUTPUT. The maker folder is copied into the
#     build folder first; with DEMO_PLUGIN, that plug-in (the 32-bit build of
#     the target, and the 64-bit build demo-plugin/ makes beside it) goes into
#     the copy's files/x86/ and files/x64/ unless the maker's files/ holds a
#     plug-in (*.8bf) of its own. With DEMO_AS, the 32-bit build goes directly
#     into files/ under that name instead, and the 64-bit one into files/x64/
#     under it: the two ways a maker folder holds builds. DEMO64 names
#     another 64-bit build (and the target that makes it) instead of the demo's. EXTRA_FILES copies
#     more files into the copy (tests' makers), e.g. files/arm64/x.8bf. The
#     copy is build/maker/<COPY>, by default the maker folder's own name.
#
# The packer runs under the cross-compiling emulator (Wine) in a prefix of the
# build's own, made once under the build folder, so that builds do not touch
# the user's prefix or a test bed's. Wine runs quietly: its own diagnostics
# off (WINEDEBUG=-all), no offer to install Mono or Gecko, and its lines about
# making the prefix kept out of the log, so that the packer's lines stand alone.

set(TARN_BUILD_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-build/prefix CACHE INTERNAL "")
set(TARN_ASSEMBLE_MAKER ${CMAKE_CURRENT_LIST_DIR}/assemble_maker.cmake CACHE INTERNAL "")
set(TARN_BUILD_WINE_ENV WINEPREFIX=${TARN_BUILD_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= CACHE INTERNAL "")

if(NOT TARGET tarn_build_wineprefix)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/wine-build/prefix.ready
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/wine-build
    COMMAND ${CMAKE_COMMAND} -E env ${TARN_BUILD_WINE_ENV}
            ${CMAKE_COMMAND} -DPREFIX=${TARN_BUILD_WINEPREFIX} -DDIALOG_FONTS=${CMAKE_SOURCE_DIR}/scripts/wine-dialog-fonts.sh
            -P ${CMAKE_CURRENT_LIST_DIR}/make_build_prefix.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/wine-build/prefix.ready
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/wine-dialog-fonts.sh
    COMMENT "Making the build's own Wine prefix (once)"
    VERBATIM)
  add_custom_target(tarn_build_wineprefix DEPENDS ${CMAKE_BINARY_DIR}/wine-build/prefix.ready)
endif()

function(tarn_pack_installer target)
  cmake_parse_arguments(P "" "STUB;MAKER;OUTPUT;DEMO_PLUGIN;DEMO_AS;COPY" "EXTRA_FILES;DEPENDS;DEMO64" ${ARGN})
  get_filename_component(maker_name ${P_MAKER} NAME)
  if(P_COPY)
    set(maker_name ${P_COPY})
  endif()
  set(copy ${CMAKE_BINARY_DIR}/maker/${maker_name})
  file(GLOB_RECURSE maker_files CONFIGURE_DEPENDS ${P_MAKER}/*)
  set(demo_args)
  set(demo_depends)
  if(P_DEMO_PLUGIN)
    set(demo64 ${TARN_DEMO_PLUGIN_X64})
    set(demo64_target swirlen_glimora_demo_x64)
    if(P_DEMO64)
      list(GET P_DEMO64 0 demo64)
      list(GET P_DEMO64 1 demo64_target)
    endif()
    set(demo_args -DDEMO=$<TARGET_FILE:${P_DEMO_PLUGIN}> -DDEMO64=${demo64})
    if(P_DEMO_AS)
      list(APPEND demo_args "-DDEMO_AS=${P_DEMO_AS}")
    endif()
    set(demo_depends ${P_DEMO_PLUGIN} ${demo64} ${demo64_target})
  endif()
  set(extra_sources)
  if(P_EXTRA_FILES)
    # Pairs of "path in the copy" and "file", handed over as path|file;...
    set(pairs)
    list(LENGTH P_EXTRA_FILES count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET P_EXTRA_FILES ${i} where)
      list(GET P_EXTRA_FILES ${j} file)
      list(APPEND pairs "${where}|${file}")
      list(APPEND extra_sources ${file})
    endforeach()
    string(REPLACE ";" "," pairs "${pairs}")
    list(APPEND demo_args "-DEXTRA=${pairs}")
  endif()
  add_custom_command(
    OUTPUT ${P_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${P_MAKER} -DDEST=${copy} ${demo_args} -P ${TARN_ASSEMBLE_MAKER}
    COMMAND ${CMAKE_COMMAND} -E env ${TARN_BUILD_WINE_ENV}
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:packer> $<TARGET_FILE:${P_STUB}> ${copy} ${P_OUTPUT}
    DEPENDS packer ${P_STUB} ${maker_files} ${demo_depends} ${extra_sources} ${P_DEPENDS} ${TARN_ASSEMBLE_MAKER}
            ${CMAKE_BINARY_DIR}/wine-build/prefix.ready
    COMMENT "Packing ${P_OUTPUT} from ${P_MAKER}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${P_OUTPUT})
  add_dependencies(${target} tarn_build_wineprefix)
endfunction()
