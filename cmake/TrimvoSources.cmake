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
