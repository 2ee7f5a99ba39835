# cpack -G DEB: a package with the programs and their manual pages and a -dev
# package with the library, each with its control fields, holding the files an
# installation into /usr holds with the Debian forms of the documents: the
# manual pages compressed, and a copyright file and changelog per package.
# Where LINTIAN is given, both packages pass it without an error or warning.
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run_checked(out ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR} ${CPACK_CONFIG_OPTION})
file(GLOB debs ${WORK_DIR}/*.deb)

set(radioframe_files ${PROGRAM_FILES} ${DEBIAN_PROGRAM_FILES})
set(radioframe-dev_files ${DEVELOPMENT_FILES} ${DEBIAN_DEVELOPMENT_FILES})
set(python3-radioframe_files ${PYTHON_FILES} ${DEBIAN_PYTHON_FILES})
set(gnuradio-radioframe_files ${GNURADIO_FILES} ${DEBIAN_GNURADIO_FILES})
find_program(GZIP gzip REQUIRED)
set(found "")
foreach(deb IN LISTS debs)
  run_checked(name ${DPKG_DEB} --field ${deb} Package)
  string(STRIP "${name}" name)
  list(APPEND found ${name})
  foreach(field Version Maintainer Description Architecture)
    run_checked(value ${DPKG_DEB} --field ${deb} ${field})
    string(STRIP "${value}" value)
    if(value STREQUAL "")
      message(FATAL_ERROR "${deb} has no ${field} field")
    endif()
    if(field STREQUAL "Version" AND NOT value STREQUAL VERSION)
      message(FATAL_ERROR "${deb} has version ${value}, not ${VERSION}")
    endif()
  endforeach()

  # dpkg-deb lists "./usr/bin/framecodec" and the like, directories ending in a slash.
  run_checked(listing ${DPKG_DEB} --contents ${deb})
  string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" paths "${listing}")
  list(TRANSFORM paths REPLACE "^\\./usr/(.*)\n$" "\\1")
  expect_same_files("files in ${deb}" "${paths}" "${${name}_files}")

  # Every directory holds something the package installs.
  string(REGEX MATCHALL "\\./usr/[^\n]*/\n" dirs "${listing}")
  list(TRANSFORM dirs REPLACE "^\\./usr/(.*)/\n$" "\\1")
  foreach(dir IN LISTS dirs)
    set(inside ${paths})
    list(FILTER inside INCLUDE REGEX "^${dir}/")
    if(inside STREQUAL "")
      message(FATAL_ERROR "${deb} holds the empty directory /usr/${dir}")
    endif()
  endforeach()

  # The compressed manual pages are the pages just built, and the newest entry
  # of the changelog is this version.
  set(unpacked ${WORK_DIR}/${name})
  run_checked(out ${DPKG_DEB} --extract ${deb} ${unpacked})
  foreach(page IN LISTS paths)
    if(page MATCHES "^${MANDIR}/man1/(.+)\\.gz$")
      run_checked(text ${GZIP} -dc ${unpacked}/usr/${page})
      file(READ ${MAN_DIR}/${CMAKE_MATCH_1} built)
      if(NOT text STREQUAL built)
        message(FATAL_ERROR "${deb}: /usr/${page} is not ${MAN_DIR}/${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  run_checked(changelog ${GZIP} -dc ${unpacked}/usr/${DATAROOTDIR}/doc/${name}/changelog.gz)
  if(NOT changelog MATCHES "^radioframe \\(${VERSION}\\) ")
    string(REGEX REPLACE "\n.*" "" first_line "${changelog}")
    message(FATAL_ERROR "${deb}: the changelog starts with '${first_line}', not version ${VERSION}")
  endif()

  if(name STREQUAL "python3-radioframe")
    check_python_module(${deb} ${unpacked}/usr/${PYTHON_DIR})
  endif()

  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${deb}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
      message(FATAL_ERROR "lintian ${deb} exited with ${result}:\n${out}${err}")
    endif()
  endif()
endforeach()
set(packages radioframe radioframe-dev)
if(PYTHON_MODULE)
  list(APPEND packages python3-radioframe)
endif()
if(GNURADIO_MODULE)
  list(APPEND packages gnuradio-radioframe)
endif()
expect_same_files("Debian packages made" "${found}" "${packages}")
