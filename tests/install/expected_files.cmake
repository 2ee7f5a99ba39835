# What an installation holds, relative to its prefix, split by the Debian
# package that carries it; shared by the install and the package test.
# Where the Python module is built, PYTHON_MODULE names its extension file,
# PYTHON_DIR and GRC_DIR the places of the packages and the block definitions,
# GNURADIO_MODULE the extension of the GNU Radio blocks where they are built.
# Expects SOURCE_DIR, CONFIG (empty for a build without a build type), PROGRAMS
# (the program names, separated by spaces), STATIC (whether they are linked
# statically) and the install directories BINDIR, LIBDIR, INCLUDEDIR,
# DATAROOTDIR, MANDIR and DOCDIR.
cmake_minimum_required(VERSION 3.25)

# Runs a command and fails the test, showing what it printed, unless it succeeds.
# The command's standard output is left in `out_var`.
function(run_checked out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nexited with ${result}\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# Fails unless the lists `actual` and `expected` hold the same paths.
function(expect_same_files what actual expected)
  # A group of files that this build does not make (the Python module's) joins as an empty entry.
  list(REMOVE_ITEM expected "")
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${actual})
    set(unexpected ${actual})
    list(REMOVE_ITEM unexpected ${expected})
    list(JOIN missing "\n  " missing)
    list(JOIN unexpected "\n  " unexpected)
    message(FATAL_ERROR "${what}\nmissing:\n  ${missing}\nunexpected:\n  ${unexpected}")
  endif()
endfunction()

separate_arguments(PROGRAMS UNIX_COMMAND "${PROGRAMS}")

# The programs, the README and the command's guides, in both forms of installation.
set(PROGRAM_FILES ${DOCDIR}/README.md ${DOCDIR}/radioframe.md ${DOCDIR}/formats.md
  ${DOCDIR}/rtl433.md ${DOCDIR}/performance.md)
list(TRANSFORM PROGRAMS PREPEND ${BINDIR}/ OUTPUT_VARIABLE binaries)
list(APPEND PROGRAM_FILES ${binaries})

# What only an installation into a prefix holds: the plain manual pages and
# the licence, the changelog and the guides to the library, the Python module and
# the GNU Radio blocks as they are in the source tree.
list(TRANSFORM PROGRAMS REPLACE "(.+)" "${MANDIR}/man1/\\1.1" OUTPUT_VARIABLE DOCUMENT_FILES)
list(APPEND DOCUMENT_FILES ${DOCDIR}/LICENSE ${DOCDIR}/CHANGELOG.md ${DOCDIR}/library.md
  ${DOCDIR}/python.md ${DOCDIR}/gnuradio.md)

# What only the Debian packages hold instead: compressed manual pages, and in
# each package's own documentation directory a copyright file and a changelog.
list(TRANSFORM PROGRAMS REPLACE "(.+)" "${MANDIR}/man1/\\1.1.gz" OUTPUT_VARIABLE DEBIAN_PROGRAM_FILES)
list(APPEND DEBIAN_PROGRAM_FILES
  ${DATAROOTDIR}/doc/radioframe/copyright ${DATAROOTDIR}/doc/radioframe/changelog.gz)
if(STATIC)
  list(APPEND DEBIAN_PROGRAM_FILES ${DATAROOTDIR}/lintian/overrides/radioframe)
endif()
set(DEBIAN_DEVELOPMENT_FILES
  ${DATAROOTDIR}/doc/radioframe-dev/copyright ${DATAROOTDIR}/doc/radioframe-dev/changelog.gz
  ${DATAROOTDIR}/doc/radioframe-dev/library.md)

# Every public header, the library and the CMake and pkg-config descriptions of it.
if(CONFIG STREQUAL "")
  set(config_suffix noconfig)
  set(CONFIG_OPTION "")
  set(CPACK_CONFIG_OPTION "")
else()
  string(TOLOWER "${CONFIG}" config_suffix)
  set(CONFIG_OPTION --config ${CONFIG})
  set(CPACK_CONFIG_OPTION -C ${CONFIG})
endif()
file(GLOB headers RELATIVE ${SOURCE_DIR}/lib/include ${SOURCE_DIR}/lib/include/radioframe/*.hpp)
list(TRANSFORM headers PREPEND ${INCLUDEDIR}/)
set(DEVELOPMENT_FILES
  ${headers}
  ${LIBDIR}/libradioframe.a
  ${LIBDIR}/libradioframe_chips.a
  ${LIBDIR}/libradioframe_linecode.a
  ${LIBDIR}/cmake/radioframe/radioframeConfig.cmake
  ${LIBDIR}/cmake/radioframe/radioframeConfigVersion.cmake
  ${LIBDIR}/cmake/radioframe/radioframeTargets.cmake
  ${LIBDIR}/cmake/radioframe/radioframeTargets-${config_suffix}.cmake
  ${LIBDIR}/pkgconfig/radioframe.pc)

# The Python module, the GNU Radio blocks and their definitions.
set(PYTHON_FILES "")
set(DEBIAN_PYTHON_FILES "")
if(PYTHON_MODULE)
  foreach(file __init__.py _radioframe.pyi py.typed ${PYTHON_MODULE})
    list(APPEND PYTHON_FILES ${PYTHON_DIR}/radioframe/${file})
  endforeach()
  set(DEBIAN_PYTHON_FILES ${DATAROOTDIR}/doc/python3-radioframe/copyright
    ${DATAROOTDIR}/doc/python3-radioframe/changelog.gz ${DATAROOTDIR}/doc/python3-radioframe/python.md)
endif()

# The GNU Radio blocks, where GNU Radio's development files were found
# (GNURADIO_MODULE names the extension of the blocks written in C++).
set(GNURADIO_FILES "")
set(DEBIAN_GNURADIO_FILES "")
if(GNURADIO_MODULE)
  foreach(file __init__.py frame_encoder.py ${GNURADIO_MODULE})
    list(APPEND GNURADIO_FILES ${PYTHON_DIR}/gnuradio/radioframe/${file})
  endforeach()
  foreach(file radioframe.tree.yml radioframe_frame_decoder.block.yml
      radioframe_frame_encoder.block.yml)
    list(APPEND GNURADIO_FILES ${GRC_DIR}/${file})
  endforeach()
  set(DEBIAN_GNURADIO_FILES ${DATAROOTDIR}/doc/gnuradio-radioframe/copyright
    ${DATAROOTDIR}/doc/gnuradio-radioframe/changelog.gz
    ${DATAROOTDIR}/doc/gnuradio-radioframe/gnuradio.md)
endif()

# Fails unless the Python under `python_dir` imports radioframe and the
# module converts as chipcodec does.
function(check_python_module what python_dir)
  if(NOT PYTHON_MODULE)
    return()
  endif()
  run_checked(out ${CMAKE_COMMAND} -E env PYTHONPATH=${python_dir} PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} -c "print(__import__('radioframe').expand('0110'))")
  if(NOT out STREQUAL "0001111000\n")
    message(FATAL_ERROR "radioframe.expand('0110') from ${what} printed '${out}'")
  endif()
endfunction()
