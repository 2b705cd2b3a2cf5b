# The native code's layers, each its own library, from the bottom up:
#   platform  src/platform/        what depends on the operating system
#   base      src/lib/base/        JSON text, UTF-8 and HTTP option helpers
#   commands  src/lib/commands/    the command bodies        (siblings: neither includes
#   shell     src/lib/shell/       the web-view shell core    the other)
#   app       src/lib/app/         the program: commands wired into the shell, start-up
# A layer includes only its own headers and those of the layers it lists below; the layer
# check (check_layers.cmake) fails the build on any other include.
set(TARNWICK_LAYER_INCLUDES_platform platform)
set(TARNWICK_LAYER_INCLUDES_base base platform)
set(TARNWICK_LAYER_INCLUDES_commands commands base platform)
set(TARNWICK_LAYER_INCLUDES_shell shell base platform)
set(TARNWICK_LAYER_INCLUDES_gtk gtk shell base platform)
set(TARNWICK_LAYER_INCLUDES_app app commands shell base platform)

# Adds the layers' libraries. ROOT is the source tree, OS "linux" or "windows", GENERATED
# the folder of the generated configuration and page sources, LIBRARIES what the native
# code links (they reach every layer through the platform layer).
function(tarnwick_add_layers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "ROOT;OS;GENERATED" "LIBRARIES;COMPILE_OPTIONS")
  set(src "${arg_ROOT}/src")
  file(GLOB platform_sources CONFIGURE_DEPENDS
    "${src}/platform/*.cpp" "${src}/platform/${arg_OS}/*.cpp")
  file(GLOB base_sources CONFIGURE_DEPENDS "${src}/lib/base/*.cpp")
  file(GLOB commands_sources CONFIGURE_DEPENDS "${src}/lib/commands/*.cpp")
  file(GLOB shell_sources CONFIGURE_DEPENDS
    "${src}/lib/shell/*.cpp" "${src}/lib/shell/plugins/*.cpp")
  file(GLOB app_sources CONFIGURE_DEPENDS "${src}/lib/app/*.cpp")

  add_library(tarnwick_platform STATIC ${platform_sources})
  target_include_directories(tarnwick_platform PUBLIC "${src}")
  target_link_libraries(tarnwick_platform PUBLIC ${arg_LIBRARIES})
  add_library(tarnwick_base STATIC ${base_sources})
  target_link_libraries(tarnwick_base PUBLIC tarnwick_platform)
  add_library(tarnwick_commands STATIC ${commands_sources})
  target_link_libraries(tarnwick_commands PUBLIC tarnwick_base)
  add_library(tarnwick_shell STATIC ${shell_sources}
    "${arg_GENERATED}/configured.cpp" "${arg_GENERATED}/embedded_files.cpp")
  target_link_libraries(tarnwick_shell PUBLIC tarnwick_base)
  add_library(tarnwick_app STATIC ${app_sources})
  target_link_libraries(tarnwick_app PUBLIC tarnwick_commands tarnwick_shell)
  foreach(layer platform base commands shell app)
    target_include_directories(tarnwick_${layer} PUBLIC "${src}/lib")
    target_compile_options(tarnwick_${layer} PRIVATE ${arg_COMPILE_OPTIONS})
  endforeach()
endfunction()
