# Writes the two files Debian wants in /usr/share/doc/<package>/ of every
# package, made from the project's own LICENSE and CHANGELOG.md:
#   OUTPUT_DIR/copyright   the licence in the machine-readable copyright format
#   OUTPUT_DIR/changelog   every released version of CHANGELOG.md as a Debian
#                          changelog entry (a native package's changelog)
# Expects LICENSE, CHANGELOG, SOURCE_PACKAGE, MAINTAINER and OUTPUT_DIR.
cmake_minimum_required(VERSION 3.25)

# Markdown holds characters that CMake's lists treat specially; they are kept
# as control characters while the text is a list of lines.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)

# Reads a file into a list of lines, in `out_var`.
function(read_lines file out_var)
  file(READ ${file} text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Turns the lines of `lines_var` back into text, one per line.
function(join_lines lines_var out_var)
  list(JOIN ${lines_var} "\n" text)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  set(${out_var} "${text}\n" PARENT_SCOPE)
endfunction()

# --- copyright: the holder from the "Copyright (c) ..." line, and the licence
# text below it; MIT is called Expat in this format.
read_lines(${LICENSE} licence)
set(holder "")
set(body "")
foreach(line IN LISTS licence)
  if(holder STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(NOT holder STREQUAL "")
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
      list(APPEND body " .")
    else()
      list(APPEND body " ${line}")
    endif()
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) <year> <holder>\"")
endif()
# The blank lines between the copyright line and the text are not part of it.
list(GET body 0 first)
while(first STREQUAL " .")
  list(REMOVE_AT body 0)
  list(GET body 0 first)
endwhile()
list(GET body -1 last)
while(last STREQUAL " .")
  list(REMOVE_AT body -1)
  list(GET body -1 last)
endwhile()
set(copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  "Upstream-Name: ${SOURCE_PACKAGE}"
  ""
  "Files: *"
  "Copyright: ${holder}"
  "License: Expat"
  ${body})
join_lines(copyright text)
file(WRITE ${OUTPUT_DIR}/copyright "${text}")

# --- changelog: "## [1.2.3] - YYYY-MM-DD" starts a version, "### Added" and
# the like a group, "- " an item whose text may go on over indented lines.
# Each group becomes "  * Added:" with its items below, rewrapped to fit the
# 80 columns of a Debian changelog.

# Appends `text` to the list `lines_var` as an item: `first` in front of its
# first line, `rest` in front of the others, no line longer than 79 columns.
function(append_wrapped lines_var first rest text)
  set(lines "${${lines_var}}")
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(line "${first}")
  set(empty TRUE)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(empty)
      set(line "${line}${word}")
      set(empty FALSE)
    elseif(length GREATER 79)
      list(APPEND lines "${line}")
      set(line "${rest}${word}")
    else()
      set(line "${line} ${word}")
    endif()
  endforeach()
  list(APPEND lines "${line}")
  set(${lines_var} "${lines}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the date YYYY-MM-DD in the form of a changelog trailer,
# "Sun, 20 Dec 2026 00:00:00 +0000" (the day of the week by Sakamoto's method).
function(changelog_date date out_var)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${CHANGELOG}: '${date}' is not a date YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET month_offsets ${index} offset)
  list(GET month_names ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET day_names ${weekday} day_name)
  set(${out_var} "${day_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

read_lines(${CHANGELOG} markdown)
set(changelog "")
set(in_release FALSE)
set(trailer "")
set(item "")
set(version_pattern "^## ${open_bracket}([0-9][^${close_bracket}]*)${close_bracket} - ([0-9-]+)")
foreach(line IN LISTS markdown ITEMS "## end")
  # An item ends at the next item, heading or blank line.
  if(NOT item STREQUAL "" AND NOT line MATCHES "^  +[^ ]")
    append_wrapped(changelog "    - " "      " "${item}")
    set(item "")
  endif()
  if(line MATCHES "^## ")
    if(in_release)
      list(APPEND changelog "" "${trailer}" "")
    endif()
    set(in_release FALSE)
    if(line MATCHES "${version_pattern}")
      set(in_release TRUE)
      changelog_date(${CMAKE_MATCH_2} date)
      set(trailer " -- ${MAINTAINER}  ${date}")
      list(APPEND changelog "${SOURCE_PACKAGE} (${CMAKE_MATCH_1}) unstable${semicolon} urgency=medium" "")
    endif()
  elseif(NOT in_release)
  elseif(line MATCHES "^### (.+)$")
    list(APPEND changelog "  * ${CMAKE_MATCH_1}:")
  elseif(line MATCHES "^- (.+)$")
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +([^ ].*)$")
    set(item "${item} ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(changelog STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} has no released version")
endif()
list(REMOVE_AT changelog -1)
join_lines(changelog text)
file(WRITE ${OUTPUT_DIR}/changelog "${text}")
