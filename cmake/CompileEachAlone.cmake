# A batched build (CMAKE_UNITY_BUILD) compiles a batch's files as one, so a
# file that uses a name only an earlier file of its batch includes builds
# there and fails in a build without batches (an IDE's, a packager's).
#
# trimvo_check_each_alone() gives each batched target T a sibling T_alone that
# parses each of T's batched files on its own, only for syntax, with T's flags:
# a file that does not compile alone fails the build. Its steps are the
# build's own, one a file: they run with the build's jobs, an unchanged file
# is not parsed again, and a changed header parses again only the files that
# include it (the compiler's depfile). Call it after every target is added.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_trimvo_alone_launcher "${CMAKE_CURRENT_LIST_DIR}/CompileEachAlone.py")

function(_trimvo_alone_targets dir out)
  get_property(all DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _trimvo_alone_targets("${sub}" found)
    list(APPEND all ${found})
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# The properties that make a target's compiler command line. Those its
# libraries add to are taken as the target has them, so that the libraries'
# names are looked up where the target was made (imported ones are seen only
# there).
set(_trimvo_alone_usage INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
set(_trimvo_alone_copied CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS POSITION_INDEPENDENT_CODE)

function(trimvo_check_each_alone)
  _trimvo_alone_targets("${PROJECT_SOURCE_DIR}" targets)
  set(checked) # a file of several targets (a shared fixture) is parsed once
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(batched)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
      # What CMake leaves out of the batches is compiled alone already.
      set(alone FALSE)
      foreach(property GENERATED SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS
                       COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${source}" TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone AND NOT source IN_LIST checked)
        list(APPEND batched "${source}")
        list(APPEND checked "${source}")
      endif()
    endforeach()
    if(NOT batched)
      continue()
    endif()

    set(check ${target}_alone)
    add_library(${check} OBJECT ${batched})
    foreach(property IN LISTS _trimvo_alone_usage)
      set_property(TARGET ${check} PROPERTY ${property} "$<TARGET_PROPERTY:${target},${property}>")
    endforeach()
    foreach(property IN LISTS _trimvo_alone_copied)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${check} PROPERTY ${property} "${value}")
      else()
        set_property(TARGET ${check} PROPERTY ${property})
      endif()
    endforeach()
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set_property(TARGET ${check} PROPERTY POSITION_INDEPENDENT_CODE ON)
    endif()
    # The target's generated headers (moc, uic) are the check's too; the
    # check runs no generator of its own.
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    set_target_properties(${check} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    if(automoc OR autouic)
      target_include_directories(${check} PRIVATE "${binary_dir}/${target}_autogen/include")
      add_dependencies(${check} ${target}_autogen)
    endif()
    # The launcher parses instead of compiling, and passes over the first file
    # of each of the target's batches: the batch compiles that one with
    # nothing before it.
    set_property(TARGET ${check} PROPERTY CXX_COMPILER_LAUNCHER
      "${Python3_EXECUTABLE};${_trimvo_alone_launcher};${binary_dir}/CMakeFiles/${target}.dir/Unity")
  endforeach()
endfunction()
