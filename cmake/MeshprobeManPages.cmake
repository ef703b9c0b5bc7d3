# Manual pages of the programs, built into build/man/ and installed with the programs.
#   meshprobe_help_page(meshtool SUMMARY "..." EXTRA meshtool.h2m)
#     made by help2man from the program's own --help (and each subcommand's), with the
#     hand-written sections of EXTRA, so that the page says what the program says
#   meshprobe_written_page(meshprobe.1)
#     a page written by hand, for a program without --help
# Both are compressed with gzip -9n, as Debian installs manual pages. Without help2man, the pages
# made from help are left out, with a note.
find_program(MESHPROBE_HELP2MAN help2man)
find_program(MESHPROBE_GZIP gzip)
set(MESHPROBE_MAN_DIR ${PROJECT_BINARY_DIR}/man)

function(meshprobe_install_man_page page)
  if(MESHPROBE_INSTALL)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  endif()
endfunction()

function(meshprobe_help_page program)
  cmake_parse_arguments(PARSE_ARGV 1 page "" "SUMMARY;EXTRA" "")
  if(NOT MESHPROBE_HELP2MAN OR NOT MESHPROBE_GZIP)
    message(STATUS "meshprobe: help2man or gzip not found, no manual page for ${program}")
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    message(STATUS "meshprobe: cross-compiling, no manual page for ${program} (made by running it)")
    return()
  endif()
  set(page_file ${MESHPROBE_MAN_DIR}/${program}.1.gz)
  add_custom_command(OUTPUT ${page_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MESHPROBE_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            -DSUMMARY=${page_SUMMARY} -DEXTRA=${page_EXTRA} -DHELP2MAN=${MESHPROBE_HELP2MAN}
            -DGZIP=${MESHPROBE_GZIP} -DOUTPUT=${page_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/MeshprobeHelpPage.cmake
    DEPENDS ${program} ${page_EXTRA} ${PROJECT_SOURCE_DIR}/cmake/MeshprobeHelpPage.cmake
    COMMENT "Manual page ${program}(1) from its help"
    VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS ${page_file})
  meshprobe_install_man_page(${page_file})
endfunction()

function(meshprobe_written_page source)
  get_filename_component(name ${source} NAME)
  if(NOT MESHPROBE_GZIP)
    message(STATUS "meshprobe: gzip not found, no manual page ${name}")
    return()
  endif()
  set(page_file ${MESHPROBE_MAN_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${page_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MESHPROBE_MAN_DIR}
    COMMAND ${MESHPROBE_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${page_file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "Manual page ${name}")
  add_custom_target(${name}_man_page ALL DEPENDS ${page_file})
  meshprobe_install_man_page(${page_file})
endfunction()
