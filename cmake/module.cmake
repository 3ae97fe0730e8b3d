# The loadable plug-in modules. Each exports exactly its entry points, carries what it needs
# of the C++ runtime, and must resolve every symbol at link time so that it loads in any host.

# morvex_module_link_rules(TARGET EXPORT_MAP EXPORT_DEF): what every shipped module shares;
# EXPORT_MAP is the Linux version script, EXPORT_DEF the Windows export list.
function(morvex_module_link_rules name export_map export_def)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    target_sources(${name} PRIVATE ${export_def})
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${export_map} -Wl,--exclude-libs,ALL)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${export_map})
    if(NOT MORVEX_SANITIZE)
      # No C++ runtime library at all (see module_runtime.cpp): the C library, libm and
      # libgcc's static helpers only. Sanitizer runtimes need a shared C++ runtime and leave
      # symbols to the loader.
      target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/framework/module_runtime.cpp)
      target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
      target_link_options(${name} PRIVATE -nodefaultlibs -Wl,--no-undefined)
      target_link_libraries(${name} PRIVATE m c gcc)
    endif()
  endif()
endfunction()

# morvex_add_module(NAME CORE): the VST 2.4 module, from a library of its objects.
function(morvex_add_module name core)
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${core})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME morvex)
  morvex_module_link_rules(${name} ${PROJECT_SOURCE_DIR}/framework/exports.map ${PROJECT_SOURCE_DIR}/framework/exports.def)
  if(WIN32)
    # The .def file names `main` as a second export of VSTPluginMain, undecorated on x86 as
    # on x64; the loader hook goes into the module only.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/framework/dll_main.cpp)
  else()
    # Older hosts look for `main`: the linker gives the entry point that second name, which
    # keeps it out of every program that links the core (the tests have a main of their own).
    target_link_options(${name} PRIVATE -Wl,--defsym=main=VSTPluginMain)
  endif()
endfunction()

# morvex_add_lv2_module(NAME DIR SOURCES...): the LV2 plug-in's binary, morvex.so or
# morvex.dll in the bundle folder DIR; it exports lv2_descriptor alone.
function(morvex_add_lv2_module name dir)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME morvex LIBRARY_OUTPUT_DIRECTORY ${dir})
  morvex_module_link_rules(${name} ${PROJECT_SOURCE_DIR}/lv2/exports.map ${PROJECT_SOURCE_DIR}/lv2/exports.def)
endfunction()
