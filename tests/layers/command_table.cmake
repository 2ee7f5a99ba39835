# Holds radioframe's commands to their table (programs/radioframe/commands.cpp),
# the one place a command is named:
# - the help lists the commands of the Command enumeration, in its order, and
#   the table gives each enumerator its name;
# - every command has a help of its own, an entry in the man page's list of
#   commands and a row in docs/radioframe.md's table of commands;
# - no source of the program picks a command by comparing it: what a command
#   does is looked up in its entry (a switch over the commands may still
#   choose each one's conversion);
# - a record is converted by its settings (RecordSettings), never by the
#   whole command line (Options); the parts that read the inputs and write
#   the output sit together in io/ and never ask which command runs.
# Expects SOURCE_DIR and RADIOFRAME (the built program).
cmake_minimum_required(VERSION 3.25)
set(failures "")

execute_process(COMMAND ${RADIOFRAME} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "radioframe --help: exit status ${status}")
endif()
string(REGEX MATCH "\nCommands:\n(([^\n]+\n)+)\n" _ "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " listed "${CMAKE_MATCH_1}")
set(names "")
foreach(entry IN LISTS listed)
  string(STRIP "${entry}" name)
  list(APPEND names ${name})
endforeach()
if(NOT names)
  message(FATAL_ERROR "radioframe --help lists no commands:\n${help}")
endif()

set(program ${SOURCE_DIR}/programs/radioframe)
if(EXISTS ${program}/commands.hpp AND EXISTS ${program}/commands.cpp)
  file(READ ${program}/commands.hpp text)
  string(REGEX MATCH "enum class Command {([^}]*)}" _ "${text}")
  string(REGEX MATCHALL "[a-z_]+" enumerators "${CMAKE_MATCH_1}")
  if(NOT enumerators STREQUAL names)
    string(APPEND failures "the help lists ${names}, the Command enumeration ${enumerators}\n")
  endif()
  file(READ ${program}/commands.cpp text)
  foreach(name IN LISTS enumerators)
    if(NOT text MATCHES "Command::${name},[ \n]*\"${name}\"")
      string(APPEND failures "the table does not name Command::${name} \"${name}\"\n")
    endif()
  endforeach()
else()
  string(APPEND failures "${program} has no table of commands (commands.hpp, commands.cpp)\n")
endif()

# The words of each entry of the man page's list of commands (".TP" and
# ".B name" or ".BR name1 \", \" name2"), and of the first column of the
# guide's table of commands.
file(READ ${SOURCE_DIR}/man/radioframe.1.in man)
string(REGEX MATCH "\n\\.SS Commands\n(.*)" _ "${man}")
string(REGEX REPLACE "\n\\.S[HS] .*" "" man_commands "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\.TP\n\\.BR? [^\n]+" man_items "${man_commands}")
string(REGEX MATCHALL "[a-z]+" man_names "${man_items}")
file(READ ${SOURCE_DIR}/docs/radioframe.md guide)
string(REGEX MATCHALL "\n\\| `[^|\n]+\\|" guide_rows "${guide}")
string(REGEX MATCHALL "`[a-z]+" guide_names "${guide_rows}")
string(REPLACE "`" "" guide_names "${guide_names}")
foreach(name IN LISTS names)
  execute_process(COMMAND ${RADIOFRAME} ${name} --help OUTPUT_VARIABLE own RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT own MATCHES "^Usage: radioframe ${name} " OR own STREQUAL help)
    string(APPEND failures "radioframe ${name} --help is no help of its own (status ${status})\n")
  endif()
  if(NOT name IN_LIST man_names)
    string(APPEND failures "man/radioframe.1.in: no entry for ${name} under Commands\n")
  endif()
  if(NOT name IN_LIST guide_names)
    string(APPEND failures "docs/radioframe.md: no row for ${name} in the table of commands\n")
  endif()
endforeach()

file(GLOB_RECURSE sources ${program}/*.cpp ${program}/*.hpp)
foreach(file IN LISTS sources)
  get_filename_component(name ${file} NAME)
  file(STRINGS ${file} compared REGEX
    "command *[!=]=|[!=]= *Command::")
  list(FILTER compared EXCLUDE REGEX "^[ \t]*//")
  if(compared)
    string(APPEND failures "${name} compares commands instead of asking the table: ${compared}\n")
  endif()
endforeach()

set(record_parts convert.cpp convert.hpp rows.cpp inspect.cpp inspect.hpp scan.cpp scan.hpp)
set(io_parts buffer output records ranges pool serial stream stop input)
foreach(stem IN LISTS io_parts)
  file(GLOB found ${program}/${stem}.* ${program}/io/${stem}.hpp)
  if(NOT found STREQUAL "${program}/io/${stem}.hpp")
    string(APPEND failures "${stem}.hpp is not among the I/O parts in io/: ${found}\n")
  endif()
endforeach()
foreach(file IN LISTS sources)
  get_filename_component(name ${file} NAME)
  get_filename_component(stem ${file} NAME_WE)
  set(named "")
  if(stem IN_LIST io_parts)
    file(STRINGS ${file} named REGEX "(^|[^A-Za-z_])(Options|Command)([^A-Za-z_]|$)")
  elseif(name IN_LIST record_parts)
    file(STRINGS ${file} named REGEX "(^|[^A-Za-z_])Options([^A-Za-z_]|$)")
  endif()
  list(FILTER named EXCLUDE REGEX "^[ \t]*//")
  if(named)
    string(APPEND failures "${name} names the command line where a record's settings serve: ${named}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "radioframe and its table of commands disagree:\n${failures}")
endif()
