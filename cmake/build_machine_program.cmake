# morvex_build_machine_program(NAME SOURCES file... [INCLUDE_DIRECTORIES dir...])
#
# A program that runs during the build to write files, so it is compiled for the machine
# doing the build, also when the project itself is cross-compiled (then by a separate
# build with the build machine's compiler, cmake/build_machine). Sets in the caller:
#   NAME_COMMAND   the program, for add_custom_command(COMMAND ...)
#   NAME_DEPENDS   what a custom command running it must depend on
include(ExternalProject)

# The build machine's compiler, named here so that a CXX set for the target in the
# environment does not reach the build machine's part.
set(MORVEX_BUILD_MACHINE_CXX c++ CACHE STRING "C++ compiler for programs that run during the build")

function(morvex_build_machine_program name)
  cmake_parse_arguments(arg "" "" "SOURCES;INCLUDE_DIRECTORIES" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${arg_INCLUDE_DIRECTORIES})
    set(${name}_COMMAND $<TARGET_FILE:${name}> PARENT_SCOPE)
    set(${name}_DEPENDS ${name} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/build-machine/${name})
  set(program ${dir}/${name}${CMAKE_HOST_EXECUTABLE_SUFFIX})
  # Lists cross into the other build with | between their items.
  string(REPLACE ";" "|" sources "${arg_SOURCES}")
  string(REPLACE ";" "|" includes "${arg_INCLUDE_DIRECTORIES}")
  ExternalProject_Add(${name}_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/build_machine
    BINARY_DIR ${dir}
    LIST_SEPARATOR |
    CMAKE_ARGS -DPROGRAM_NAME=${name} -DPROGRAM_SOURCES=${sources} -DPROGRAM_INCLUDES=${includes}
               -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${MORVEX_BUILD_MACHINE_CXX}
    # Its sources live in this project: let its own build decide what is out of date.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${program})
  set(${name}_COMMAND ${program} PARENT_SCOPE)
  set(${name}_DEPENDS ${name}_build ${program} PARENT_SCOPE)
endfunction()
