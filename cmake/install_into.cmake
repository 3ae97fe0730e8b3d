# morvex_install_into(VARIABLE WINDOWS_FOLDER OTHER_FOLDER [INTO SUBFOLDER] FILE...): installs
# each FILE into the folder that the environment variable VARIABLE names when
# `cmake --install` runs (absolute, or relative to the prefix), else into the folder the
# format's hosts scan under the prefix (WINDOWS_FOLDER or OTHER_FOLDER); with INTO, into
# SUBFOLDER there (a bundle). The choice is made at install time, so a per-user install
# (VARIABLE=~/.vst cmake --install build) leaves nothing in the build folder and the next
# `cmake --install build --prefix P` installs under P again. Modules are stripped by
# --strip. VARIABLE given at configure time (-DVARIABLE=...) is refused: cached, it would
# outlive the install it was meant for.
function(morvex_install_into variable windows other)
  if(WIN32)
    set(default_dir ${windows})
  else()
    set(default_dir ${other})
  endif()
  if(DEFINED CACHE{${variable}})
    set(given "$CACHE{${variable}}")
    unset(${variable} CACHE)
    if(NOT given STREQUAL default_dir)  # the default, as older build folders cached it, goes quietly
      message(FATAL_ERROR "${variable} is read when installing, not when configuring: "
                          "${variable}=${given} cmake --install <build folder>")
    endif()
  endif()
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "INTO" "")
  set(subfolder "")
  if(arg_INTO)
    set(subfolder "/${arg_INTO}")
  endif()
  set(files "")
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    string(APPEND files " \"${file}\"")
  endforeach()
  install(CODE "
    set(morvex_dir \"\$ENV{${variable}}\")
    if(morvex_dir STREQUAL \"\")
      set(morvex_dir \"${default_dir}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${morvex_dir}\")
      set(morvex_dir \"\${CMAKE_INSTALL_PREFIX}/\${morvex_dir}\")
    endif()
    set(morvex_dir \"\${morvex_dir}${subfolder}\")
    foreach(morvex_file IN ITEMS ${files})
      get_filename_component(morvex_name \"\${morvex_file}\" NAME)
      if(morvex_name MATCHES \"\\\\${CMAKE_SHARED_MODULE_SUFFIX}\$\")
        file(INSTALL DESTINATION \"\${morvex_dir}\" TYPE MODULE FILES \"\${morvex_file}\")
        if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
          execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${morvex_dir}/\${morvex_name}\"
                          COMMAND_ERROR_IS_FATAL ANY)
        endif()
      else()
        file(INSTALL DESTINATION \"\${morvex_dir}\" TYPE FILE FILES \"\${morvex_file}\")
      endif()
    endforeach()")
endfunction()
