# kestrel_add_vst3_bundle(<target> <bundle name>
#                         SOURCES <files...> [LIBS <libraries...>] [RESOURCES <files or folders...>]
#                         [OUTPUT_DIR <folder>] [NO_INSTALL])
#
# Builds <OUTPUT_DIR>/<name>.vst3/Contents/x86_64-linux/<name>.so (OUTPUT_DIR defaults to
# the top of the build tree) and copies each resource into Contents/Resources/ (a folder's
# contents go in whole). The module exports only GetPluginFactory, ModuleEntry and
# ModuleExit. Unless NO_INSTALL: `cmake --build <dir> --target install_<target>` and
# `cmake --install <dir>` copy the bundle into ~/.vst3.
# The bundle's folder is in the target property KESTREL_BUNDLE_DIR.

set(KESTREL_VST3_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kestrel_add_vst3_bundle target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_INSTALL" "OUTPUT_DIR" "SOURCES;LIBS;RESOURCES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "kestrel_add_vst3_bundle(${target}): no SOURCES")
  endif()
  if(NOT arg_OUTPUT_DIR)
    set(arg_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  set(bundle ${arg_OUTPUT_DIR}/${name}.vst3)
  set(binaryDir ${bundle}/Contents/x86_64-linux)
  set(resourceDir ${bundle}/Contents/Resources)

  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE vst3_module ${arg_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${binaryDir}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    KESTREL_BUNDLE_DIR ${bundle})
  target_compile_options(${target} PRIVATE -fvisibility=hidden)
  set(exports ${KESTREL_VST3_CMAKE_DIR}/vst3-exports.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
  if(NOT KESTREL_SANITIZE AND NOT KESTREL_TSAN)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})

  set(copies COMMAND ${CMAKE_COMMAND} -E make_directory ${resourceDir})
  foreach(resource IN LISTS arg_RESOURCES)
    if(NOT IS_ABSOLUTE ${resource})
      set(resource ${CMAKE_CURRENT_SOURCE_DIR}/${resource})
    endif()
    if(NOT EXISTS ${resource})
      message(WARNING "kestrel_add_vst3_bundle(${target}): resource ${resource} does not exist; left out")
    elseif(IS_DIRECTORY ${resource})
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${resource} ${resourceDir})
    else()
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${resourceDir}/)
    endif()
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD ${copies} VERBATIM)

  if(NOT arg_NO_INSTALL)
    add_custom_target(install_${target}
      COMMAND ${CMAKE_COMMAND} -DBUNDLE=${bundle} -P ${KESTREL_VST3_CMAKE_DIR}/Vst3Install.cmake
      DEPENDS ${target}
      COMMENT "Installing ${name}.vst3 into ~/.vst3"
      VERBATIM)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -DBUNDLE=${bundle} -P \"${KESTREL_VST3_CMAKE_DIR}/Vst3Install.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
  endif()
endfunction()
