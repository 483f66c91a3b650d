# cmake -DPROJECT_VERSION=<x.y.z> -DSOURCE_DIR=<repo> -P version_sources_test.cmake
# The page's package files carry a version of their own for npm's sake, and the packages'
# changelog names each release: they must say the project's version, or the page built outside
# CMake would call itself something else and the package would say nothing of its release.
function(expect_version file found error where)
  if(error)
    message(SEND_ERROR "${file}: no ${where}: ${error}")
  elseif(NOT found STREQUAL PROJECT_VERSION)
    message(SEND_ERROR
            "${file}: ${where} is \"${found}\", the project's version is \"${PROJECT_VERSION}\"")
  else()
    message(STATUS "${file}: ${where} is ${found}")
  endif()
endfunction()

file(READ "${SOURCE_DIR}/web/package.json" package)
string(JSON found ERROR_VARIABLE error GET "${package}" version)
expect_version(web/package.json "${found}" "${error}" "version")

# The lock file repeats it at its top and for the root package (the entry named "").
file(READ "${SOURCE_DIR}/web/package-lock.json" lock)
string(JSON found ERROR_VARIABLE error GET "${lock}" version)
expect_version(web/package-lock.json "${found}" "${error}" "version")
string(JSON found ERROR_VARIABLE error GET "${lock}" packages "" version)
expect_version(web/package-lock.json "${found}" "${error}" "packages[\"\"].version")

# A release adds its entry at the top of the packages' changelog.
file(STRINGS "${SOURCE_DIR}/packaging/changelog" changelog LIMIT_COUNT 1)
if(changelog MATCHES "^korvane \\(([^)]+)\\) ")
  expect_version(packaging/changelog "${CMAKE_MATCH_1}" "" "the newest entry")
else()
  expect_version(packaging/changelog "" "\"${changelog}\" is not an entry's first line"
                 "newest entry")
endif()
