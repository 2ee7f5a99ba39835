# readme_examples(<file>): reads the `$ command` examples of a Markdown file.
#
# An example is a line starting with "$ " inside a ```sh block; a command
# line ending in a backslash goes on with the next line. The lines after it,
# up to the next "$ " line or the end of the block, are its expected output.
# Sets, in the caller's scope, readme_example_count and for each example i
# (from 1) readme_example_<i>_line (line number of its "$ "),
# readme_example_<i>_command and readme_example_<i>_expected (lines joined by
# newlines). Lines are never held in CMake lists, so any character is safe.
include(${CMAKE_CURRENT_LIST_DIR}/../support/markdown_lines.cmake)
function(readme_examples file)
  file(READ "${file}" text)
  set(count 0)
  set(in_sh FALSE)
  set(state none)  # none, command (a continued command line), output
  set(number 0)
  while(NOT text STREQUAL "")
    take_line(text line)
    math(EXPR number "${number} + 1")
    if(NOT in_sh)
      if(line MATCHES "^```sh[ \t]*$")
        set(in_sh TRUE)
      endif()
      continue()
    endif()
    if(line MATCHES "^```")
      set(in_sh FALSE)
      set(state none)
      continue()
    endif()
    if(state STREQUAL "command")
      string(APPEND command_${count} "\n${line}")
    elseif(line MATCHES "^\\$ ")
      math(EXPR count "${count} + 1")
      string(SUBSTRING "${line}" 2 -1 command_${count})
      set(line_${count} ${number})
      set(expected_${count} "")
      set(first_${count} TRUE)
    elseif(state STREQUAL "output")
      if(first_${count})
        set(expected_${count} "${line}")
        set(first_${count} FALSE)
      else()
        string(APPEND expected_${count} "\n${line}")
      endif()
      continue()
    else()
      continue()  # lines of a block in front of its first example
    endif()
    # After a command line: more command when it ends in a backslash.
    if(line MATCHES "\\\\$")
      set(state command)
    else()
      set(state output)
    endif()
  endwhile()
  set(readme_example_count ${count} PARENT_SCOPE)
  if(count GREATER 0)
    foreach(i RANGE 1 ${count})
      set(readme_example_${i}_line ${line_${i}} PARENT_SCOPE)
      set(readme_example_${i}_command "${command_${i}}" PARENT_SCOPE)
      set(readme_example_${i}_expected "${expected_${i}}" PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

# readme_programs(<command> <variable>): the names of the programs that
# <command> runs as build/default/bin/<name>, in order, without repeats.
function(readme_programs command variable)
  string(REGEX MATCHALL "build/default/bin/[A-Za-z0-9_.+-]+" paths "${command}")
  set(names "")
  foreach(path IN LISTS paths)
    string(REPLACE "build/default/bin/" "" name "${path}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()
