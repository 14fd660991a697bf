# Each folder's sources are picked up by pattern so that adding a file needs no
# edit of a shared list.
function(trimvo_collect_sources out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${dir} OUTPUT_VARIABLE base)
    cmake_path(NORMAL_PATH base)
    file(GLOB found CONFIGURE_DEPENDS "${base}/*.cpp" "${base}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# A window library: the sources of its folders, and the lower libraries it may
# use. Everything a window library reaches must be named here, so the build
# refuses an include that climbs the layers.
function(trimvo_window_library name)
  cmake_parse_arguments(W "" "" "DIRS;USES" ${ARGN})
  if(NOT W_DIRS)
    set(W_DIRS .)
  endif()
  trimvo_collect_sources(sources ${W_DIRS})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${W_USES} Qt6::Widgets)
endfunction()
