# The switch RADIOFRAME_REQUIRE_TOOLS: without it a missing tool is a warning
# and a test that needs it skips (status 77); with it, configuring stops with
# an error and the test fails (status 1, or a pytest failure).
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

# pytest with the Python tests' conftest: a skip at run time or at collection
# passes, and fails where the tools are required.
set(skips ${CMAKE_CURRENT_BINARY_DIR}/required_tools_skips)
file(REMOVE_RECURSE ${skips})
file(WRITE ${skips}/test_skip.py
  "import pytest\n\n\ndef test_skipped():\n    pytest.skip(\"frobnicator is not installed\")\n")
file(WRITE ${skips}/test_module_skip.py
  "import pytest\n\nfrob = pytest.importorskip(\"frobnicator\")\n\n\ndef test_never():\n    pass\n")
foreach(name skip module_skip)
  foreach(required "" 1)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${SOURCE_DIR}/python/tests
        PYTHONDONTWRITEBYTECODE=1 RADIOFRAME_TESTS_REQUIRED=${required}
        ${PYTHON} -m pytest -q -p no:cacheprovider -p conftest ${skips}/test_${name}.py
      WORKING_DIRECTORY ${skips} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(required AND (status EQUAL 0 OR NOT out MATCHES "RADIOFRAME_TESTS_REQUIRED is set"))
      message(FATAL_ERROR "pytest test_${name}.py, required: status ${status}: ${out}${err}")
    # (A module skipped whole leaves no test: pytest's status 5.)
    elseif(NOT required AND (status GREATER 0 AND NOT status EQUAL 5 OR NOT out MATCHES "skipped"))
      message(FATAL_ERROR "pytest test_${name}.py, not required: status ${status}: ${out}${err}")
    endif()
  endforeach()
endforeach()
