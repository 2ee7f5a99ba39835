# Runs the program EXAMPLE and requires status 0 and a standard output of
# exactly the content of EXPECTED; what the program wrote to standard error
# is shown on failure. GUIDE and LINE name the example in the message.
execute_process(COMMAND ${EXAMPLE} OUTPUT_VARIABLE output ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "${GUIDE} line ${LINE}: status ${status}\n"
                      "expected:\n${expected}got:\n${output}${errors}")
endif()
message("${GUIDE} line ${LINE}: as shown")
