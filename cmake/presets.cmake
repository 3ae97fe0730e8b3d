# The factory presets (effect/presets.h) as VST 2.4 preset files, one per preset, written
# at build time by morvex-generate and installed in a folder beside the module.
set(MORVEX_PRESET_DIR ${PROJECT_BINARY_DIR}/presets)
# A fresh folder each time, so that a renamed preset leaves no stale file behind.
add_custom_command(OUTPUT ${MORVEX_PRESET_DIR}/.written
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MORVEX_PRESET_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVEX_PRESET_DIR}
  COMMAND ${morvex-generate_COMMAND} vst-presets ${MORVEX_PRESET_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${MORVEX_PRESET_DIR}/.written
  DEPENDS ${morvex-generate_DEPENDS}
  COMMENT "Writing the factory presets as .fxp files"
  VERBATIM)
add_custom_target(morvex-presets ALL DEPENDS ${MORVEX_PRESET_DIR}/.written)
# Building the module writes its presets, so that installing it always has them at hand.
add_dependencies(morvex morvex-presets)
install(DIRECTORY ${MORVEX_PRESET_DIR}/ DESTINATION ${MORVEX_VST_DIR}/morvex-presets FILES_MATCHING PATTERN "*.fxp")
