# Build settings: the values the program is built with. Packagers and tests set them on the
# cmake command line; the same values reach the page's build so the two sides cannot disagree.

# The one version of the program. The package, the host's records, the updater's user agent and the
# page all take it from here; a test build may give another one (a newer release to update to).
set(KORVANE_VERSION "${PROJECT_VERSION}" CACHE STRING
    "Version of the program (MAJOR.MINOR.PATCH); defaults to the project's version")
set(KORVANE_SERVICE_HOST "app.korvane.com" CACHE STRING
    "Host (and optional :port) of the service's API and session socket used inside the desktop shell")
set(KORVANE_UPDATE_ENDPOINT "https://korvane.com/downloads/update.json" CACHE STRING
    "The maker's update endpoint (https, path /downloads/update.json)")
set(KORVANE_DOWNLOAD_PAGE_URL "https://korvane.com/app/download" CACHE STRING
    "The download page the page's update client sends users to (path /app/download)")
set(KORVANE_WEB_APP_URL "https://app.korvane.com" CACHE STRING
    "Origin of the web app")
set(KORVANE_UPDATER_PUBKEY
    "@KORVANE_DEFAULT_PUBKEY@" CACHE STRING
    "The updater public key: base64 of a minisign public-key file, 152 characters")
set(KORVANE_DEV_SERVER_URL "http://localhost:5173" CACHE STRING
    "The development address the configuration record carries; the program never loads it")
set(KORVANE_EXTRA_TRUST_ANCHORS "" CACHE FILEPATH
    "PEM file of extra root certificates for the host HTTP client (test builds only)")
set(KORVANE_FRONTEND_DIR "" CACHE PATH
    "Embed this folder instead of the web/ build output (test variants)")
set(KORVANE_UPDATER_CA_FILE "" CACHE FILEPATH
    "PEM file of root certificates the updater service trusts instead of the system's store, read at run time (test builds only)")
set(KORVANE_UPDATER_PACKAGE_TOOL "pkexec;apt-get;install;-y;--no-remove" CACHE STRING
    "Command (a CMake list) the updater service runs with the package's path (ending in .deb) appended")
option(KORVANE_CONSOLE_TO_STDOUT "The web view writes the page's console messages to standard output (test builds)" OFF)

if(KORVANE_UPDATER_PUBKEY STREQUAL "@KORVANE_DEFAULT_PUBKEY@")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/../keys/updater.pub.b64 _default_pubkey)
  string(STRIP "${_default_pubkey}" _default_pubkey)
  set(KORVANE_UPDATER_PUBKEY "${_default_pubkey}" CACHE STRING
      "The updater public key: base64 of a minisign public-key file, 152 characters" FORCE)
endif()

function(korvane_require_url var scheme_regex path)
  set(value "${${var}}")
  if(NOT value MATCHES "^(${scheme_regex})://[^/?#]+${path}$")
    message(FATAL_ERROR "${var} must be a ${scheme_regex} URL whose path is \"${path}\", got \"${value}\"")
  endif()
endfunction()

korvane_require_url(KORVANE_UPDATE_ENDPOINT "https" "/downloads/update.json")
korvane_require_url(KORVANE_DOWNLOAD_PAGE_URL "https?" "/app/download")
korvane_require_url(KORVANE_WEB_APP_URL "https?" "")
korvane_require_url(KORVANE_DEV_SERVER_URL "https?" "/?")
if(NOT KORVANE_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "KORVANE_VERSION must be MAJOR.MINOR.PATCH, got \"${KORVANE_VERSION}\"")
endif()
if(NOT KORVANE_UPDATER_PACKAGE_TOOL)
  message(FATAL_ERROR "KORVANE_UPDATER_PACKAGE_TOOL must name a command")
endif()
if(NOT KORVANE_SERVICE_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "KORVANE_SERVICE_HOST must be a host name with an optional :port, got \"${KORVANE_SERVICE_HOST}\"")
endif()
string(LENGTH "${KORVANE_UPDATER_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 152 OR NOT KORVANE_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "KORVANE_UPDATER_PUBKEY must be 152 base64 characters, got ${_pubkey_length}")
endif()

set(KORVANE_EXTRA_TRUST_ANCHORS_PEM "")
if(KORVANE_EXTRA_TRUST_ANCHORS)
  file(READ "${KORVANE_EXTRA_TRUST_ANCHORS}" KORVANE_EXTRA_TRUST_ANCHORS_PEM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVANE_EXTRA_TRUST_ANCHORS}")
endif()

# The package tool as C++ string literals, one per word.
set(KORVANE_UPDATER_PACKAGE_TOOL_WORDS "")
foreach(_word IN LISTS KORVANE_UPDATER_PACKAGE_TOOL)
  string(APPEND KORVANE_UPDATER_PACKAGE_TOOL_WORDS "R\"korvane(${_word})korvane\", ")
endforeach()
if(KORVANE_CONSOLE_TO_STDOUT)
  set(KORVANE_CONSOLE_TO_STDOUT_VALUE true)
else()
  set(KORVANE_CONSOLE_TO_STDOUT_VALUE false)
endif()

set(KORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
# The version has a header of its own, so that a build of another version recompiles only the few
# files that read it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/app_version.h.in
               ${KORVANE_GENERATED_DIR}/korvane/app_version.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${KORVANE_GENERATED_DIR}/korvane/build_settings.h @ONLY)
add_library(korvane_build_settings INTERFACE)
target_include_directories(korvane_build_settings INTERFACE ${KORVANE_GENERATED_DIR})

# What the page's build is given (Vite reads these from its environment).
set(KORVANE_WEB_BUILD_ENV
    "KORVANE_SERVICE_HOST=${KORVANE_SERVICE_HOST}"
    "KORVANE_UPDATE_ENDPOINT=${KORVANE_UPDATE_ENDPOINT}"
    "KORVANE_DOWNLOAD_PAGE_URL=${KORVANE_DOWNLOAD_PAGE_URL}"
    "KORVANE_WEB_APP_URL=${KORVANE_WEB_APP_URL}"
    "KORVANE_VERSION=${KORVANE_VERSION}")
