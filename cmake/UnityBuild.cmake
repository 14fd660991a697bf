# Unity builds (TRIMVO_UNITY): each target's sources are compiled in batches,
# so that one batch parses the Qt and test headers once instead of once a
# file. Most of a clean build's time went to that parsing.
#
# A file whose file-local names (helpers in an unnamed namespace, using
# declarations) clash with another file's of the same target is compiled on
# its own. The list is kept in cmake/unity-skip.txt, one path a line.
function(trimvo_unity_skip_listed)
  file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt" paths REGEX "^[^#]")
  foreach(path IN LISTS paths)
    set(file "${PROJECT_SOURCE_DIR}/${path}")
    if(NOT EXISTS "${file}")
      continue()
    endif()
    # The property belongs to the folder whose CMakeLists.txt adds the file.
    get_filename_component(dir "${file}" DIRECTORY)
    while(NOT EXISTS "${dir}/CMakeLists.txt")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    set_source_files_properties("${file}" DIRECTORY "${dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
