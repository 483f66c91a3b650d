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

# The nine services in their fixed order (clipboard, opener, file system, dialog, shell, store,
# notification, updater, process) with their libraries. app::main registers, and the context
# record lists the page script of, each one whose library is in the tree.
set(_service_slots
  CLIPBOARD korvane_clipboard_service
  OPENER korvane_services
  FS korvane_fs_service
  DIALOG korvane_dialog_service
  SHELL korvane_shell_service
  STORE korvane_store_service
  NOTIFICATION korvane_notification_service
  UPDATER korvane_updater_service
  PROCESS korvane_services)
while(_service_slots)
  list(POP_FRONT _service_slots _slot _library)
  if(TARGET ${_library})
    list(APPEND _service_libraries ${_library})
    list(APPEND _service_definitions KORVANE_HAS_${_slot}_SERVICE)
  endif()
endwhile()
list(REMOVE_DUPLICATES _service_libraries)
# The context record lists the page scripts of the services that exist (read by the tests too).
set_property(GLOBAL PROPERTY KORVANE_SERVICE_DEFINITIONS "${_service_definitions}")
set_property(GLOBAL PROPERTY KORVANE_SERVICE_LIBRARIES "${_service_libraries}")

add_library(korvane_app STATIC
  ${_main_dir}/app_main.cpp
  ${_main_dir}/context_thread.cpp
  ${_main_dir}/host_command_dispatch.cpp
  ${_main_dir}/main_window.cpp)
target_link_libraries(korvane_app PUBLIC
  korvane_app_rules korvane_context korvane_shell ${_service_libraries} korvane_services
  korvane_services_scripts Threads::Threads)
target_compile_definitions(korvane_app PRIVATE ${_service_definitions})
if(TARGET korvane_manifest_fetch)
  target_link_libraries(korvane_app PUBLIC korvane_manifest_fetch)
  target_compile_definitions(korvane_app PRIVATE KORVANE_HAS_MANIFEST_FETCH)
endif()
if(TARGET korvane_installer)
  target_link_libraries(korvane_app PUBLIC korvane_installer)
  target_compile_definitions(korvane_app PRIVATE KORVANE_HAS_INSTALLER)
endif()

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
  get_property(_services GLOBAL PROPERTY KORVANE_SERVICE_DEFINITIONS)
  target_compile_definitions(${name} PRIVATE ${_services} ${arg_CONTEXT_DEFINITIONS})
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
