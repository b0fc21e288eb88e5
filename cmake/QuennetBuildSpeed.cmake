# What makes the build quick, with the build system's own means:
#
# - ccache in front of the compilers where it is installed and the user has not named a
#   launcher of their own (the CMake variable or the environment variable of that name);
#   without it the compilers run as they are.
# - Unity builds (QUENNET_UNITY_BUILD, on by default): each target's sources compiled a few at
#   a time as one unit, so the headers they share (the standard library, GoogleTest, CLI11,
#   nlohmann-json, Qt) are read once per batch instead of once per file. A source file that
#   cannot share a unit with the others (two files' internal helpers of the same name, say) is
#   marked with quennet_unity_alone() beside its target; a new source that fails to compile in
#   its batch with "redefinition of" gets the same, or a name of its own for the helper.
# - One precompiled header for every GoogleTest program (quennet_test_pch() in tests/).

option(QUENNET_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${QUENNET_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

if(NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER}
   AND NOT DEFINED CMAKE_C_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_C_COMPILER_LAUNCHER})
  find_program(QUENNET_CCACHE ccache)
  if(QUENNET_CCACHE)
    # The precompiled headers are cached only when ccache may ignore their time stamps and
    # the macros defined before them. The depend mode takes the compiler's list of the headers
    # it read (-MD) in place of running the preprocessor first: on a cold cache (a fresh clone,
    # a new machine) ccache then costs next to nothing, where the preprocessor cost 8 % more.
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_DEPEND=1
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${QUENNET_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    message(STATUS "Compiling through ccache (${QUENNET_CCACHE})")
  endif()
endif()

# quennet_unity_alone(<source>...): sources of the current directory's targets compiled as
# units of their own in a unity build.
function(quennet_unity_alone)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# In a Windows build the sources that include the system's headers keep units of their own:
# windows.h defines macros (min, max, ERROR and more) that would reach the sources after them
# in a unit, and it must come after winsock2.h. They are found by name (win32_*.cpp,
# *_win32.cpp) in every target; quennet_unity_alone_on_windows() names the others, those that
# include them only when built for Windows. Called once, after every target is defined.
function(quennet_unity_alone_on_windows)
  if(WIN32)
    quennet_unity_alone(${ARGN})
  endif()
endfunction()

function(quennet_keep_windows_sources_apart)
  if(NOT WIN32 OR NOT QUENNET_UNITY_BUILD)
    return()
  endif()
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      list(FILTER sources INCLUDE REGEX "(^|/)win32_[^/]*\\.c(pp)?$|_win32\\.c(pp)?$")
      if(sources)
        get_target_property(source_dir ${target} SOURCE_DIR)
        list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
        set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endwhile()
endfunction()
