# Runs example INDEX of the Markdown file README (README.md or a guide of
# docs/; see readme_examples.cmake) through /bin/sh
# from SOURCE_DIR, with build/default/bin standing for BIN_DIR, the programs
# of the build under test. Standard output and standard error, as a terminal
# shows them, must be exactly the example's output lines (the last line's
# newline is not compared), and the status 0. An example whose program is
# not in BIN_DIR is skipped with a message.
include(${CMAKE_CURRENT_LIST_DIR}/readme_examples.cmake)
readme_examples(${README})
set(line ${readme_example_${INDEX}_line})
set(command "${readme_example_${INDEX}_command}")
set(expected "${readme_example_${INDEX}_expected}")
file(RELATIVE_PATH shown_file ${SOURCE_DIR} ${README})
if(NOT line)
  message(FATAL_ERROR "${shown_file} has no example ${INDEX} any more: configure again")
endif()

readme_programs("${command}" programs)
foreach(program IN LISTS programs)
  if(NOT EXISTS ${BIN_DIR}/${program})
    message("README example skipped: line ${line} runs ${program}, which this build does not make")
    return()
  endif()
endforeach()

string(REPLACE "build/default/bin" "${BIN_DIR}" run "${command}")
execute_process(COMMAND /bin/sh -c "${run}" WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
string(REGEX REPLACE "\n$" "" shown "${output}")
if(NOT status EQUAL 0 OR NOT shown STREQUAL expected)
  message(FATAL_ERROR "${shown_file} line ${line}: $ ${command}\n"
                      "status ${status}\nexpected:\n${expected}\ngot:\n${shown}\n")
endif()
message("${shown_file} line ${line}: as shown")
