# morvex-generate: writes the files derived from the effect's tables at build time (the LV2
# bundle's Turtle, the preset files). Built for the build machine, also in cross builds; sets
# morvex-generate_COMMAND and morvex-generate_DEPENDS for the custom commands that run it.
morvex_build_machine_program(morvex-generate
  SOURCES ${PROJECT_SOURCE_DIR}/tools/generate/morvex_generate.cpp ${PROJECT_SOURCE_DIR}/lv2/turtle.cpp
          ${PROJECT_SOURCE_DIR}/lv2/preset_turtle.cpp ${PROJECT_SOURCE_DIR}/host/preset_file.cpp
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
