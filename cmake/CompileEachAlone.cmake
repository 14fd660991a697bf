# A batched build (CMAKE_UNITY_BUILD) compiles a batch's files as one, so a
# file that uses a name only an earlier file of its batch includes builds
# there and fails in a build without batches (an IDE's, a packager's).
#
# trimvo_check_each_alone() makes the build parse each batched file of every
# target T on its own, only for syntax, with the command of T's batches (target
# T_alone): a file that does not compile alone fails the build. The steps are
# the build's own, one a file, so they run with the build's jobs; a file is
# parsed again only when it, a header it includes (the compiler's depfile) or
# T's flags change. With the compiler cache, a file that parsed once with the
# same command and the same expanded text is not parsed again, in any clone
# (CompileEachAlone.py). Call it after every target is added.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_trimvo_alone_script "${CMAKE_CURRENT_LIST_DIR}/CompileEachAlone.py")

function(_trimvo_alone_targets dir out)
  get_property(all DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _trimvo_alone_targets("${sub}" found)
    list(APPEND all ${found})
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

function(trimvo_check_each_alone)
  _trimvo_alone_targets("${PROJECT_SOURCE_DIR}" targets)
  set(work "${PROJECT_BINARY_DIR}/CompileEachAlone")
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

    set_property(TARGET ${target} PROPERTY EXPORT_COMPILE_COMMANDS ON)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(unity_dir "${binary_dir}/CMakeFiles/${target}.dir/Unity")
    # The batches' command as the build runs it, rewritten only when it
    # changes, so that a new configuration parses again only the targets
    # whose flags it changed.
    set(command "${work}/${target}.command")
    add_custom_command(OUTPUT "${command}.stamp" BYPRODUCTS "${command}"
      COMMAND "${Python3_EXECUTABLE}" "${_trimvo_alone_script}" command "${PROJECT_BINARY_DIR}" "${unity_dir}" "${command}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${command}.stamp"
      DEPENDS "${PROJECT_BINARY_DIR}/compile_commands.json" "${_trimvo_alone_script}"
      COMMENT "Taking the command of ${target}'s batches" VERBATIM)
    set(stamps)
    foreach(source IN LISTS batched)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE name)
      if(name MATCHES "^\\.\\./")
        cmake_path(GET source FILENAME name)
      endif()
      set(stamp "${work}/${target}/${name}.stamp")
      add_custom_command(OUTPUT "${stamp}"
        COMMAND "${Python3_EXECUTABLE}" "${_trimvo_alone_script}" parse "${unity_dir}" "${command}" "${source}"
                "${stamp}" "${stamp}.d" "${PROJECT_SOURCE_DIR}" "${CCACHE_PROGRAM}"
        DEPENDS "${source}" "${command}" "${_trimvo_alone_script}"
        DEPFILE "${stamp}.d"
        COMMENT "Checking that ${name} compiles alone" VERBATIM)
      list(APPEND stamps "${stamp}")
    endforeach()
    add_custom_target(${target}_alone ALL DEPENDS "${command}.stamp" ${stamps})
    # The target's generated files (a source's own moc file) are the parse's
    # too. The generator's target is made only when the build is written.
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    if(automoc OR autouic)
      add_dependencies(${target}_alone ${target}_autogen)
    endif()
  endforeach()
endfunction()
