# Unity builds (TRIMVO_UNITY): each target's sources are compiled in batches,
# so that one batch parses the Qt and test headers once instead of once a
# file. Most of a clean build's time went to that parsing.
#
# A file whose file-local names (helpers in an unnamed namespace, using
# declarations) clash with another file's of the same target is compiled on
# its own. The list is kept in cmake/unity-skip.txt, one path a line.
# Every folder the configuration added (tests/, bench/ and fuzz/ only when
# switched on), so that a listed file of a folder left out is passed over.
function(_trimvo_added_folders dir out)
  set(all "${dir}")
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _trimvo_added_folders("${sub}" found)
    list(APPEND all ${found})
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

function(trimvo_unity_skip_listed)
  _trimvo_added_folders("${PROJECT_SOURCE_DIR}" added)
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
    if(NOT dir IN_LIST added)
      continue()
    endif()
    set_source_files_properties("${file}" DIRECTORY "${dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
