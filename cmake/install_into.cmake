# morvex_install_into(VARIABLE DEFAULT ITEM...): installs each ITEM (a built file, or a
# folder copied whole) into the folder that the environment variable VARIABLE names when
# `cmake --install` runs, absolute or relative to the prefix, else into DEFAULT under the
# prefix. The choice is made at install time, so a per-user install
# (VARIABLE=~/.vst cmake --install build) leaves nothing in the build folder and the next
# `cmake --install build --prefix P` installs under P again. Files are stripped by --strip.
# VARIABLE given at configure time (-DVARIABLE=...) is refused: cached, it would outlive
# the install it was meant for.
function(morvex_install_into variable default_dir)
  if(DEFINED CACHE{${variable}})
    set(given "$CACHE{${variable}}")
    unset(${variable} CACHE)
    if(NOT given STREQUAL default_dir)  # the default, as older build folders cached it, goes quietly
      message(FATAL_ERROR "${variable} is read when installing, not when configuring: "
                          "${variable}=${given} cmake --install <build folder>")
    endif()
  endif()
  set(items "")
  foreach(morvex_item IN LISTS ARGN)
    string(APPEND items " \"${morvex_item}\"")
  endforeach()
  install(CODE "
    set(morvex_dir \"\$ENV{${variable}}\")
    if(morvex_dir STREQUAL \"\")
      set(morvex_dir \"${default_dir}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${morvex_dir}\")
      set(morvex_dir \"\${CMAKE_INSTALL_PREFIX}/\${morvex_dir}\")
    endif()
    foreach(morvex_item IN ITEMS ${items})
      if(IS_DIRECTORY \"\${morvex_item}\")
        file(INSTALL DESTINATION \"\${morvex_dir}\" TYPE DIRECTORY FILES \"\${morvex_item}\")
      else()
        file(INSTALL DESTINATION \"\${morvex_dir}\" TYPE MODULE FILES \"\${morvex_item}\")
        get_filename_component(morvex_name \"\${morvex_item}\" NAME)
        if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
          execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${morvex_dir}/\${morvex_name}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endif()
    endforeach()")
endfunction()
