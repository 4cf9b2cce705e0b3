# The layering check on a small tree of its own (tests/layering/) with a fault of every kind planted,
# each include in another form, and a type declared ahead from above: it names each of them and
# nothing else.
#   cmake -P tests/LayeringPlants.cmake
cmake_minimum_required(VERSION 3.25)
set(tree ${CMAKE_CURRENT_LIST_DIR}/layering)
execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${tree}/map.txt -DSRC=${tree}/src
                        -P ${CMAKE_CURRENT_LIST_DIR}/Layering.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(expected
    "low links high, which does not stand below it"
    "high links the backend back"
    "low/Plain.h includes high/High.h of high/, which stands above low"
    "low/Angled.h includes high/High.h of high/, which stands above low"
    "low/Spaced.h includes high/High.h of high/, which stands above low"
    "low/Relative.h includes ../high/High.h of high/, which stands above low"
    "low/sub/Nested.h includes ../../high/High.h of high/, which stands above low"
    "high/High.h includes back/Back.h of the backend back/"
    "low/Ahead.h declares TopThing of top/, which low does not reach")
set(missing "")
foreach(fault IN LISTS expected)
  string(FIND "${out}" "${fault}" at)
  if(at EQUAL -1)
    list(APPEND missing "${fault}")
  endif()
endforeach()
string(REGEX MATCHALL "\n +[A-Za-z_/.]+ (includes|links|declares) [^\n]*" named "${out}")
list(LENGTH named count)
list(LENGTH expected wanted)
if(result EQUAL 0 OR missing OR NOT count EQUAL wanted)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the planted faults are not named as they should be; missing:\n  ${missing}\n"
                      "it said:\n${out}")
endif()
message("layering plants: all ${wanted} named, nothing more")
