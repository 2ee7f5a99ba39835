# Holds lib/ to the module table of lib/README.md (its rows from the bottom
# up, each naming in its "uses" column the modules it includes):
# - every module includes exactly the modules its row names, and each of
#   them stands in an earlier row, so nothing includes upward;
# - no source outside the print module uses standard I/O (comments aside);
# - the page, the Python module, the GNU Radio blocks and the fuzz targets
#   build from the library's sources: their build files name no programs/ path.
# A module is include/radioframe/<name>.hpp with src/<name>.cpp and its
# parts, src/<name>_*.cpp and the private src/<name>_*.hpp they share.
# Expects SOURCE_DIR.
cmake_minimum_required(VERSION 3.25)
set(lib ${SOURCE_DIR}/lib)

file(STRINGS ${lib}/README.md rows REGEX "^\\| `[a-z0-9_]+\\.hpp` \\|")
set(modules "")
set(failures "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| `([a-z0-9_]+)\\.hpp` \\|" _ "${row}")
  set(module ${CMAKE_MATCH_1})
  if(module STREQUAL "radioframe")
    continue()  # the all-in-one include
  endif()
  # The last cell, up to the row's closing bar.
  string(REGEX MATCH "\\|([^|]*)\\|[ \t]*$" _ "${row}")
  string(REGEX MATCHALL "`[a-z0-9_]+`" named "${CMAKE_MATCH_1}")
  string(REPLACE "`" "" named "${named}")

  file(GLOB files ${lib}/include/radioframe/${module}.hpp ${lib}/src/${module}.cpp
    ${lib}/src/${module}_*.cpp ${lib}/src/${module}_*.hpp)
  if(NOT EXISTS ${lib}/include/radioframe/${module}.hpp)
    string(APPEND failures "${module}: the table names it, lib/include/radioframe has no ${module}.hpp\n")
  endif()
  set(included "")
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"radioframe/[a-z0-9_]+\\.hpp\"")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "radioframe/([a-z0-9_]+)\\.hpp" _ "${line}")
      if(NOT CMAKE_MATCH_1 STREQUAL module)
        list(APPEND included ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES included)
  foreach(used IN LISTS included)
    if(NOT used IN_LIST named)
      string(APPEND failures "${module}: includes ${used}, which its row does not name\n")
    elseif(NOT used IN_LIST modules)
      string(APPEND failures "${module}: includes ${used}, which stands above it\n")
    endif()
  endforeach()
  foreach(used IN LISTS named)
    if(NOT used IN_LIST included)
      string(APPEND failures "${module}: its row names ${used}, which it does not include\n")
    endif()
  endforeach()
  list(APPEND modules ${module})
endforeach()

# Every header is in the table.
file(GLOB headers RELATIVE ${lib}/include/radioframe ${lib}/include/radioframe/*.hpp)
foreach(header IN LISTS headers)
  string(REGEX REPLACE "\\.hpp$" "" module ${header})
  if(NOT module IN_LIST modules AND NOT module STREQUAL "radioframe")
    string(APPEND failures "${header} is not in the table of lib/README.md\n")
  endif()
endforeach()

file(GLOB_RECURSE sources ${lib}/include/*.hpp ${lib}/src/*.hpp ${lib}/src/*.cpp)
foreach(file IN LISTS sources)
  get_filename_component(name ${file} NAME)
  if(name MATCHES "^print\\.(cpp|hpp)$")
    continue()
  endif()
  file(STRINGS ${file} io REGEX "#include <(cstdio|stdio\\.h|iostream|ostream|fstream)>|std::(printf|fprintf|puts|fputs|fwrite|putchar|cout|cerr)|stdout|stderr")
  list(FILTER io EXCLUDE REGEX "^[ \t]*//")
  if(io)
    string(APPEND failures "${name} uses standard I/O: ${io}\n")
  endif()
endforeach()

file(GLOB_RECURSE callers ${SOURCE_DIR}/gr-radioframe/CMakeLists.txt
  ${SOURCE_DIR}/gr-radioframe/*/CMakeLists.txt)
list(APPEND callers ${SOURCE_DIR}/web/CMakeLists.txt ${SOURCE_DIR}/python/CMakeLists.txt
  ${SOURCE_DIR}/setup.py ${SOURCE_DIR}/tests/fuzz/CMakeLists.txt)
foreach(file IN LISTS callers)
  file(STRINGS ${file} named REGEX "programs/")
  list(FILTER named EXCLUDE REGEX "^[ \t]*#")
  if(named)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    string(APPEND failures "${shown} names a program's sources: ${named}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "lib/ and its module table disagree:\n${failures}")
endif()
list(LENGTH modules count)
message("${count} modules, each including what its row names, none upward; standard I/O only in print")
