# cpack -G DEB: a package with the programs and their manual pages and a -dev
# package with the library, each with its control fields, holding exactly the
# files an installation into /usr holds.
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run_checked(out ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR} ${CPACK_CONFIG_OPTION})
file(GLOB debs ${WORK_DIR}/*.deb)

set(radioframe_files ${PROGRAM_FILES})
set(radioframe-dev_files ${DEVELOPMENT_FILES})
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
endforeach()
expect_same_files("Debian packages made" "${found}" "radioframe;radioframe-dev")
