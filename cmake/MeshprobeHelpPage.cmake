# Writes a program's manual page from its own help (cmake -P, at build time): help2man makes the
# page from `PROGRAM --help` and `--version`; a section SUBCOMMANDS is made here from
# `PROGRAM SUBCOMMAND --help` for every subcommand that the top-level help lists, and put in with
# the hand-written sections of EXTRA (help2man's include format). The page is compressed as
# Debian wants it (gzip -9n).
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DEXTRA=... -DHELP2MAN=... -DGZIP=...
#         -DOUTPUT=.../NAME.1.gz -P MeshprobeHelpPage.cmake

# Text as roff reads it: backslashes escaped, and a line that begins with . or ' taken as text.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_lines program out)
  execute_process(COMMAND ${program} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN} --help exited with ${status}")
  endif()
  # Lines as list items: the help holds no semicolons, but keep that safe.
  string(REPLACE ";" "\\;" help "${help}")
  string(REPLACE "\n" ";" help "${help}")
  set(${out} "${help}" PARENT_SCOPE)
endfunction()

# The subcommands: the first word of each line of the "Subcommands:" block.
help_lines(${PROGRAM} lines)
set(subcommands "")
set(in_block OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^Subcommands:")
    set(in_block ON)
  elseif(in_block AND line MATCHES "^  ([a-z][a-z0-9-]*)")
    list(APPEND subcommands ${CMAKE_MATCH_1})
  elseif(in_block AND NOT line MATCHES "^ ")
    set(in_block OFF)
  endif()
endforeach()
if(NOT subcommands)
  message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
endif()

# One subsection per subcommand: its purpose, its usage, and a tagged paragraph per positional
# argument and option (a term and its text, the text on the term's line or on the next).
set(section "[SUBCOMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  help_lines(${PROGRAM} lines ${subcommand})
  string(APPEND section ".SS \"${NAME} ${subcommand}\"\n")
  set(term "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^Usage: (.*)")
      roff_text("${CMAKE_MATCH_1}" usage)
      string(APPEND section ".PP\n.B ${usage}\n")
    elseif(line MATCHES "^([A-Z][a-z]+):$")
      string(APPEND section ".PP\n${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^  ([^ ].*[^ ])   +([^ ].*)$")
      roff_text("${CMAKE_MATCH_1}" entry)
      roff_text("${CMAKE_MATCH_2}" text)
      string(APPEND section ".TP\n\\fB${entry}\\fR\n${text}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      roff_text("${CMAKE_MATCH_1}" term)
      string(APPEND section ".TP\n\\fB${term}\\fR\n")
    elseif(line MATCHES "^      +([^ ].*)$")
      roff_text("${CMAKE_MATCH_1}" text)
      string(APPEND section "${text}\n")
    else()
      roff_text("${line}" text)
      string(APPEND section ".PP\n${text}\n")
    endif()
  endforeach()
endforeach()

get_filename_component(work ${OUTPUT} DIRECTORY)
set(include_file ${work}/${NAME}.h2m)
file(READ ${EXTRA} extra)
file(WRITE ${include_file} "${section}\n${extra}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --name=${SUMMARY}
                        --include=${include_file} --output=${work}/${NAME}.1 ${PROGRAM}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${work}/${NAME}.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${work}/${NAME}.1")
endif()
