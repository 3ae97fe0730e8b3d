# The factory presets (effect/presets.h) as .fxp files: written at build time by a program
# for the build machine and installed in a folder beside the module. The files do not
# depend on the target, so a cross build leaves them to a native build.
set(MORVEX_PRESET_DIR ${PROJECT_BINARY_DIR}/presets)
set(MORVEX_PRESET_FOLDER morvex-presets)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "Cross build: the preset files come from a native build (package.sh copies them)")
  return()
endif()

add_executable(morvex-make-presets tools/make_presets.cpp host/preset_file.cpp)
target_include_directories(morvex-make-presets PRIVATE ${PROJECT_SOURCE_DIR})
# A fresh folder each time, so that a renamed preset leaves no stale file behind.
add_custom_command(OUTPUT ${MORVEX_PRESET_DIR}/.written
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MORVEX_PRESET_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVEX_PRESET_DIR}
  COMMAND morvex-make-presets ${MORVEX_PRESET_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${MORVEX_PRESET_DIR}/.written
  DEPENDS morvex-make-presets
  COMMENT "Writing the factory presets as .fxp files"
  VERBATIM)
add_custom_target(morvex-presets ALL DEPENDS ${MORVEX_PRESET_DIR}/.written)
# Building the module writes its presets, so that installing it always has them at hand.
add_dependencies(morvex morvex-presets)
install(DIRECTORY ${MORVEX_PRESET_DIR}/ DESTINATION ${MORVEX_VST_DIR}/${MORVEX_PRESET_FOLDER}
        FILES_MATCHING PATTERN "*.fxp")
