# The switch RADIOFRAME_REQUIRE_TOOLS: without it a missing tool is a warning
# and a test that needs it skips (status 77); with it, configuring stops with
# an error and the test fails (status 1).
#   cmake -D SOURCE_DIR=... -D PYTHON=... -D RADIOFRAME=... -P required_tools_test.cmake

# radioframe_tool_missing, in a script of its own with the switch off and on.
set(probe ${CMAKE_CURRENT_BINARY_DIR}/required_tools_probe.cmake)
file(WRITE ${probe} "include(${SOURCE_DIR}/tests/required_tools.cmake)\n"
                    "radioframe_tool_missing(\"frobnicator not found\")\n")
foreach(required OFF ON)
  execute_process(COMMAND ${CMAKE_COMMAND} -D RADIOFRAME_REQUIRE_TOOLS=${required} -P ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(required AND (status EQUAL 0 OR NOT err MATCHES "CMake Error.*frobnicator not found"))
    message(FATAL_ERROR "required, a missing tool gave status ${status}: ${err}")
  elseif(NOT required AND (NOT status EQUAL 0 OR NOT err MATCHES "CMake Warning.*frobnicator"))
    message(FATAL_ERROR "not required, a missing tool gave status ${status}: ${err}")
  endif()
endforeach()

# The scripts that run outside code, with rtl_433 out of reach (no PATH).
# Each: the script and its arguments, apart by "|".
set(scripts
  "tests/formats/formats_test.py|rtl433|${RADIOFRAME}"
  "tests/rtl433/rtl433_test.py|round-trip|${RADIOFRAME}"
  "tests/rtl433/after_sync_test.py|${RADIOFRAME}")
foreach(line IN LISTS scripts)
  string(REPLACE "|" " " shown "${line}")
  string(REPLACE "|" ";" script "${line}")
  list(POP_FRONT script path)
  foreach(required "" 1)
    if(required)
      set(want 1)
    else()
      set(want 77)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=/nonexistent
        RADIOFRAME_TESTS_REQUIRED=${required} ${PYTHON} ${SOURCE_DIR}/${path} ${script}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL want OR NOT out MATCHES "rtl_433 is missing")
      message(FATAL_ERROR "${shown}, RADIOFRAME_TESTS_REQUIRED='${required}': status ${status}, "
                          "not ${want}: ${out}${err}")
    endif()
  endforeach()
endforeach()
