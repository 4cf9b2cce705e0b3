# Every example of the scenario guide is played by a test of its own, so the guide cannot drift from
# the program. An example is a fenced block of the guide: a whole script, played as written with
# RunScenario.cmake (its first line may be "# exit: N at line L"). A block that is no script names
# its kind after the opening fence ("```sh", "```json") and is not played; any other word there is a
# mistake, and its test fails rather than skip the block.
#
# Tests are named guide/SECTION (guide/SECTION/2 for the section's second example), SECTION being
# the heading above the block; a failure names the block's line in the guide.
function(qv_guide_examples guide)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/guide-examples)
  file(REMOVE_RECURSE ${folder})
  file(READ ${guide} text)
  # A CMake list splits at ";", unless escaped by a backslash, and keeps bracketed runs whole: hide
  # all three while splitting the text into lines.
  string(REPLACE "\\" "<qv-backslash>" text "${text}")
  string(REPLACE ";" "<qv-semicolon>" text "${text}")
  string(REPLACE "[" "<qv-open>" text "${text}")
  string(REPLACE "]" "<qv-close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(section intro)
  set(count_intro 0)
  set(inside FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT inside AND line MATCHES "^##+ (.*)$")
      string(REGEX REPLACE "[^A-Za-z0-9@.+-]+" "-" section "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "^-|-$" "" section "${section}")
      string(TOLOWER "${section}" section)
      if(NOT DEFINED count_${section})  # a heading used twice numbers on
        set(count_${section} 0)
      endif()
    elseif(line MATCHES "^```(.*)$")
      if(inside)
        set(inside FALSE)
        if(kind STREQUAL "")
          file(WRITE ${file} "${body}")
          qv_guide_example(${name} ${file} ${start})
        elseif(NOT kind MATCHES "^(sh|json)$")
          add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E false)
          message(WARNING "${guide}:${start}: a block of kind \"${kind}\" is no script, and neither sh nor json")
        endif()
      else()
        set(inside TRUE)
        set(kind "${CMAKE_MATCH_1}")
        set(start ${number})
        set(body "")
        math(EXPR count_${section} "${count_${section}} + 1")
        set(name guide/${section})
        if(count_${section} GREATER 1)
          set(name ${name}/${count_${section}})
        endif()
        string(REPLACE "/" "-" stem "${name}")
        set(file ${folder}/${stem}.scenario)
      endif()
    elseif(inside)
      string(REPLACE "<qv-semicolon>" ";" line "${line}")
      string(REPLACE "<qv-open>" "[" line "${line}")
      string(REPLACE "<qv-close>" "]" line "${line}")
      string(REPLACE "<qv-backslash>" "\\" line "${line}")
      string(APPEND body "${line}\n")
    endif()
  endforeach()
  if(inside)
    message(SEND_ERROR "${guide}:${start}: the block is never closed")
  endif()
endfunction()

function(qv_guide_example name file line)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quillvorn> -DSCRIPT=${file}
                   -DOUT=${CMAKE_CURRENT_BINARY_DIR}/scenario-screenshots/${name}
                   "-DORIGIN=docs/scenarios.md:${line}" -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/RunScenario.cmake)
endfunction()
