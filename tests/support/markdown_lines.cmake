# take_line(<text_var> <line_var>): moves the first line of the text in
# <text_var> (without its newline) into <line_var>, leaving the rest, for the
# Markdown readers of the README's and the guide's examples. Lines are never
# held in CMake lists, so any character is safe.
macro(take_line text_var line_var)
  string(FIND "${${text_var}}" "\n" take_line_end)
  if(take_line_end EQUAL -1)
    set(${line_var} "${${text_var}}")
    set(${text_var} "")
  else()
    string(SUBSTRING "${${text_var}}" 0 ${take_line_end} ${line_var})
    math(EXPR take_line_rest "${take_line_end} + 1")
    string(SUBSTRING "${${text_var}}" ${take_line_rest} -1 ${text_var})
  endif()
endmacro()
