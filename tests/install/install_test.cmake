# cmake --install into a scratch prefix: exactly the expected files, programs
# that run, and a small project that builds against the library through the
# CMake package and through pkg-config and computes the CRC check value.
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

# --- the installed files
run_checked(out ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${CONFIG_OPTION})
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
expect_same_files("files installed into ${prefix}" "${installed}"
                  "${PROGRAM_FILES};${DOCUMENT_FILES};${DEVELOPMENT_FILES};${PYTHON_FILES};${GNURADIO_FILES}")
check_python_module("the installation" ${prefix}/${PYTHON_DIR})

run_checked(out ${prefix}/${BINDIR}/chipcodec d 0110)
if(NOT out STREQUAL "0001111000")
  message(FATAL_ERROR "installed chipcodec d 0110 printed '${out}'")
endif()

# --- a project that finds the library through its CMake package
set(consumer_build ${WORK_DIR}/cmake-consumer)
run_checked(out ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build}
  -G "${GENERATOR}" -D "CMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
  -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}" -D CMAKE_BUILD_TYPE=Release
  -D "CMAKE_EXE_LINKER_FLAGS=${CONSUMER_LINK_FLAGS}"
  -D "CMAKE_PREFIX_PATH=${prefix}" -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -D CMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run_checked(out ${CMAKE_COMMAND} --build ${consumer_build} --config Release)
run_checked(out ${consumer_build}/consumer)
if(NOT out STREQUAL "aee7\n")
  message(FATAL_ERROR "consumer built with find_package printed '${out}', not aee7")
endif()

# --- the same program built with the flags pkg-config gives
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found; radioframe.pc not checked")
  return()
endif()
set(pkg_config ${CMAKE_COMMAND} -E env "PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig" ${PKG_CONFIG})
run_checked(out ${pkg_config} --modversion radioframe)
if(NOT out STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "radioframe.pc gives version '${out}', not ${VERSION}")
endif()
run_checked(cflags ${pkg_config} --cflags radioframe)
run_checked(libs ${pkg_config} --libs radioframe)
# Plain paths into the prefix, none made of `..` segments.
foreach(flags cflags libs)
  if(${flags} MATCHES "(^|/)\\.\\.(/|[ \n]|$)")
    message(FATAL_ERROR "pkg-config --${flags} gives a path with '..': ${${flags}}")
  endif()
endforeach()
string(STRIP "${cflags}" include_flag)
if(NOT include_flag STREQUAL "-I${prefix}/${INCLUDEDIR}")
  message(FATAL_ERROR "pkg-config --cflags gives '${cflags}', not -I${prefix}/${INCLUDEDIR}")
endif()
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
separate_arguments(link_flags UNIX_COMMAND "${CONSUMER_LINK_FLAGS}")
run_checked(out ${CXX_COMPILER} -std=c++20 ${cflags} ${CONSUMER_DIR}/main.cpp
  -o ${WORK_DIR}/pc-consumer ${libs} ${link_flags})
run_checked(out ${WORK_DIR}/pc-consumer)
if(NOT out STREQUAL "aee7\n")
  message(FATAL_ERROR "consumer built with pkg-config printed '${out}', not aee7")
endif()
