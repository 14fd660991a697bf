# Registers the tests of one GoogleTest program with ctest by suite: each
# suite (or each GROUP_SIZE tests of it, when GROUP_SIZE is above 0) runs in
# one process. A sanitized Qt program takes most of a second of CPU to start
# and end, which a thousand one-test processes pay a thousand times; a suite
# pays it once, and ctest still spreads the suites over the cores and reruns
# a failed one.
#
# Run as a script after the program is linked:
#   cmake -DTEST_EXECUTABLE=... -DTEST_FILE=... -DGROUP_SIZE=... -DTEST_ENVIRONMENT=... -P GroupedTests.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

set(script "")
set(suite "")
set(names "")
macro(flush_group)
  if(names)
    math(EXPR group "${group} + 1")
    list(JOIN names ":" filter)
    set(test_name "${suite}")
    if(group GREATER 1)
      set(test_name "${suite}[${group}]")
    endif()
    string(APPEND script "add_test([==[${test_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
                         "set_tests_properties([==[${test_name}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
    set(names "")
  endif()
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "Suite." opens a suite, "  Name" (perhaps "  Name/0  # GetParam() = ...")
  # is a test of it; anything else is the test main's own output.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(group 0)
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    list(APPEND names "${suite}.${CMAKE_MATCH_1}")
    list(LENGTH names count)
    if(GROUP_SIZE GREATER 0 AND count EQUAL GROUP_SIZE)
      flush_group()
    endif()
  endif()
endforeach()
flush_group()
file(WRITE "${TEST_FILE}" "${script}")
