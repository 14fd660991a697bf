cmake_minimum_required(VERSION 3.21)
# Fails when a source file includes a header of a folder its library may not
# use. Run as a test: cmake -DROOT=<source dir> -P CheckLayers.cmake
# Each rule: folder | the include prefixes it may use (besides its own), by commas.
set(rules
  "platform|platform/"
  "project|platform/"
  "link|project/,platform/"
  "widgets|project/,platform/"
  "databases|widgets/,link/,project/,platform/"
  "services|widgets/,link/,project/,platform/"
  "unit/measure|widgets/,link/,project/,platform/"
  "cards|unit/measure/,widgets/,link/,project/,platform/"
  "unit|cards/card_dialogs.h,unit/measure/,databases/,widgets/,link/,project/,platform/"
  "app|unit/,cards/card_dialogs.h,services/,databases/,widgets/,link/,project/,platform/")
set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  list(APPEND allowed "${folder}/")
  file(GLOB sources "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h"
                    "${ROOT}/${folder}/*/*.cpp" "${ROOT}/${folder}/*/*.h")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel "${ROOT}" "${source}")
    # A nested folder with rules of its own is checked by them.
    set(own_rule FALSE)
    foreach(other IN LISTS rules)
      string(REGEX REPLACE "\\|.*" "" other_folder "${other}")
      if(NOT other_folder STREQUAL folder AND rel MATCHES "^${other_folder}/")
        set(own_rule TRUE)
      endif()
    endforeach()
    if(own_rule)
      continue()
    endif()
    file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()
      endif()
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(LENGTH "${prefix}" n)
        string(SUBSTRING "${header}" 0 ${n} head)
        if(head STREQUAL prefix)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND failures "${rel} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes that climb the layers:\n${failures}")
endif()
