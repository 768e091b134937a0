# Runs a program and passes only when it exits with 0 and its standard output matches a pattern:
# a test's PASS_REGULAR_EXPRESSION alone would pass a program that printed the lines and then
# crashed or failed.
#
#   cmake -DPATTERN=regex -P expect_output.cmake -- program [arguments...]
#
# An argument may not hold a semicolon: CMake would split it there.
set(command)
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no program given after --")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(err)
  message("${err}")
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the program ended with ${status}")
endif()
if(NOT out MATCHES "${PATTERN}")
  message(FATAL_ERROR "the output does not match ${PATTERN}")
endif()
