# The entry point's own code: start-up, the host command dispatch and the zoom rule, and the
# executable `korvane`.

# Pure rules (zoom, argument reading, fatal report): no display, so they are unit-tested as is.
add_library(korvane_app_rules STATIC
  ${_main_dir}/zoom_rule.cpp
  ${_main_dir}/window_event_zoom.cpp
  ${_main_dir}/host_command_arguments.cpp
  ${_main_dir}/fatal_error.cpp)
target_include_directories(korvane_app_rules PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(korvane_app_rules PUBLIC nlohmann_json::nlohmann_json)

if(NOT TARGET korvane_shell OR NOT TARGET korvane_services OR NOT TARGET korvane_context)
  return()
endif()

# The libraries of the nine services (clipboard, opener, file system, dialog, shell, store,
# notification, updater, process); the tests that build the context record link them too.
set(_service_libraries
  korvane_clipboard_service korvane_services korvane_fs_service korvane_dialog_service
  korvane_shell_service korvane_store_service korvane_notification_service
  korvane_updater_service)
set_property(GLOBAL PROPERTY KORVANE_SERVICE_LIBRARIES "${_service_libraries}")

add_library(korvane_app STATIC
  ${_main_dir}/app_main.cpp
  ${_main_dir}/context_thread.cpp
  ${_main_dir}/host_command_dispatch.cpp
  ${_main_dir}/main_window.cpp)
target_link_libraries(korvane_app PUBLIC
  korvane_app_rules korvane_context korvane_shell ${_service_libraries} korvane_services
  korvane_services_scripts Threads::Threads)
target_link_libraries(korvane_app PUBLIC korvane_manifest_fetch korvane_installer)

# korvane_add_program(<name> FRONTEND <embedded front-end library>
#                     [CONTEXT_DEFINITIONS <extra compile definitions of the context builder>])
# The product and its test variants differ only in the front end they embed and, for the
# variants, in a built-in value of the context. The context builder is compiled into each program
# itself: it lists the services' page scripts, and as an object of the program (not a member of
# the context library, which every service library depends on) the linker finds them after it.
function(korvane_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FRONTEND" "CONTEXT_DEFINITIONS")
  set(_builder ${CMAKE_SOURCE_DIR}/host/context/app_context.cpp)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${_builder})
  target_link_libraries(${name} PRIVATE korvane_app ${arg_FRONTEND})
  target_compile_definitions(${name} PRIVATE ${arg_CONTEXT_DEFINITIONS})
endfunction()

if(NOT COMMAND korvane_embed_frontend)
  return()
endif()

if(KORVANE_FRONTEND_DIR)
  korvane_embed_frontend(korvane_frontend DIST_DIR ${KORVANE_FRONTEND_DIR})
else()
  korvane_embed_frontend(korvane_frontend DIST_DIR ${KORVANE_WEB_DIST_DIR} DEPENDS korvane_web_dist)
endif()
korvane_add_program(korvane FRONTEND korvane_frontend)
