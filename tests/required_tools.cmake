# What a build says about a tool that some tests need, with or without
# RADIOFRAME_REQUIRE_TOOLS (the top-level CMakeLists.txt).

# radioframe_tool_missing(<text>): the tool named in <text> was not found.
# Required, that is an error (configuring goes on, so that every missing tool
# is named, but generates nothing); otherwise a warning that its tests are
# left out.
function(radioframe_tool_missing text)
  if(RADIOFRAME_REQUIRE_TOOLS)
    message(SEND_ERROR "${text} (RADIOFRAME_REQUIRE_TOOLS is set)")
  else()
    message(WARNING "${text}")
  endif()
endfunction()

# radioframe_may_skip(<test>...): tests that exit with status 77 when a tool
# they need is missing. Without RADIOFRAME_REQUIRE_TOOLS, ctest counts that
# status as skipped; with it, they are told so (RADIOFRAME_TESTS_REQUIRED=1)
# and a missing tool fails them.
function(radioframe_may_skip)
  foreach(test ${ARGN})
    if(RADIOFRAME_REQUIRE_TOOLS)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT RADIOFRAME_TESTS_REQUIRED=1)
    else()
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endfunction()
