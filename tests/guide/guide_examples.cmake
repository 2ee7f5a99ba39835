# guide_examples(<file> <dir>): writes the C++ examples of a Markdown file as
# programs into <dir>, each with the output it must print.
#
# An example is a ```cpp block; the ```text block after it, before the next
# ```cpp block, is its expected standard output. Example i becomes
# <dir>/example_<line>.cpp and <dir>/example_<line>.out, where <line> is the
# line of its ```cpp; a file is rewritten only when it changes, so that an
# edit of the guide rebuilds only the examples it touched. Sets, in the
# caller's scope, guide_example_lines: the lines of every example, in order.
# Lines are never held in CMake lists, so any character is safe.
include(${CMAKE_CURRENT_LIST_DIR}/../support/markdown_lines.cmake)
function(guide_examples file dir)
  file(READ "${file}" text)
  set(lines "")
  set(state none)  # none, code (inside an example), waiting (for its output), output
  set(number 0)
  while(NOT text STREQUAL "")
    take_line(text line)
    math(EXPR number "${number} + 1")
    if(state STREQUAL "code" OR state STREQUAL "output")
      if(line MATCHES "^```[ \t]*$")
        if(state STREQUAL "code")
          set(state waiting)
        else()
          guide_write("${dir}/example_${current}.out" "${output}")
          set(state none)
        endif()
      elseif(state STREQUAL "code")
        string(APPEND code "${line}\n")
      else()
        string(APPEND output "${line}\n")
      endif()
      continue()
    endif()
    if(line MATCHES "^```cpp[ \t]*$")
      if(state STREQUAL "waiting")
        message(FATAL_ERROR "${file}:${current}: an example without a ```text block of its output")
      endif()
      set(current ${number})
      list(APPEND lines ${number})
      set(code "")
      set(state code)
    elseif(line MATCHES "^```text[ \t]*$" AND state STREQUAL "waiting")
      guide_write("${dir}/example_${current}.cpp" "${code}")
      set(output "")
      set(state output)
    endif()
  endwhile()
  if(NOT state STREQUAL "none")
    message(FATAL_ERROR "${file}:${current}: the example or its output does not end")
  endif()
  set(guide_example_lines ${lines} PARENT_SCOPE)
endfunction()

# Writes `content` to `path` unless it holds exactly that already.
function(guide_write path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
