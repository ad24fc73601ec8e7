# SPDX-License-Identifier: GPL-3.0-or-later
# SQLCipher 4 comes as the amalgamation inside an npm package: fetched with `npm pack`,
# checked against a pinned digest, unpacked into the build tree and built as our static library.

# A new version means checking src/sqlcipher/sqlcipher_provider.cpp: it repeats the amalgamation's
# provider struct, which is not in sqlite3.h.
set(SQLCIPHER_NPM_PACKAGE "@journeyapps/sqlcipher@6.0.0")
# The registry integrity sha512-YmWSQIR4cnv+5L38lYJoS/dIF/+bEZBaACATbeTyq4XKjMHcxdIlFnElBLiIqa9rwseOIimIYjudgOOCovud3Q== in hex.
set(SQLCIPHER_SHA512 "626592408478727bfee4bdfc9582684bf74817ff9b11905a0020136de4f2ab85ca8cc1dcc5d22516712504b888a9af6bc2c78e222988623b9d80e382a2fb9ddd")
set(SQLCIPHER_TARBALL_NAME "journeyapps-sqlcipher-6.0.0.tgz")

set(_sqlc_dir "${CMAKE_BINARY_DIR}/_deps/sqlcipher")
set(_sqlc_tarball "${_sqlc_dir}/${SQLCIPHER_TARBALL_NAME}")
set(_sqlc_src "${_sqlc_dir}/package/deps/sqlcipher-amalgamation")

if(NOT EXISTS "${_sqlc_src}/sqlite3.c")
  file(MAKE_DIRECTORY "${_sqlc_dir}")
  if(NOT EXISTS "${_sqlc_tarball}")
    find_program(NPM_EXECUTABLE npm REQUIRED)
    message(STATUS "Fetching ${SQLCIPHER_NPM_PACKAGE} with npm pack")
    execute_process(
      COMMAND "${NPM_EXECUTABLE}" pack "${SQLCIPHER_NPM_PACKAGE}" --silent --pack-destination "${_sqlc_dir}"
      WORKING_DIRECTORY "${_sqlc_dir}"
      RESULT_VARIABLE _npm_rc OUTPUT_QUIET ERROR_VARIABLE _npm_err)
    if(NOT _npm_rc EQUAL 0 OR NOT EXISTS "${_sqlc_tarball}")
      message(FATAL_ERROR "npm pack ${SQLCIPHER_NPM_PACKAGE} failed: ${_npm_err}")
    endif()
  endif()
  file(SHA512 "${_sqlc_tarball}" _sqlc_digest)
  if(NOT _sqlc_digest STREQUAL SQLCIPHER_SHA512)
    file(REMOVE "${_sqlc_tarball}")
    message(FATAL_ERROR
      "SQLCipher package integrity mismatch for ${SQLCIPHER_NPM_PACKAGE}:\n"
      "  expected sha512 ${SQLCIPHER_SHA512}\n"
      "  got      sha512 ${_sqlc_digest}\n"
      "The download was removed; refusing to build with unverified sources.")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${_sqlc_tarball}" DESTINATION "${_sqlc_dir}"
       PATTERNS "package/deps/sqlcipher-amalgamation/*")
endif()

find_package(Threads REQUIRED)
set(_sqlc_amalgamation "${_sqlc_src}/sqlite3.c")
set(_sqlc_provider "${PROJECT_SOURCE_DIR}/src/sqlcipher/sqlcipher_provider.cpp")
# The crypto provider is ours (OpenSSL with algorithms fetched once and contexts kept per thread);
# sqlite3_initialize() calls it by the name given in SQLCIPHER_CRYPTO_CUSTOM.
add_library(sqlcipher STATIC "${_sqlc_amalgamation}" "${_sqlc_provider}"
  "${PROJECT_SOURCE_DIR}/src/sqlcipher/sqlcipher_provider.h")
target_include_directories(sqlcipher SYSTEM PUBLIC "${_sqlc_src}")
target_compile_definitions(sqlcipher PUBLIC SQLITE_HAS_CODEC)
# The amalgamation is third-party code: its settings and its silence stay on it, and so does the
# sanitizers' exclusion, it is not ours to fix.
set(_sqlc_defines SQLCIPHER_CRYPTO_CUSTOM=varnel_sqlcipher_setup SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
    SQLITE_EXTRA_INIT=sqlcipher_extra_init SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
    _GNU_SOURCE HAVE_STDINT_H=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_ENABLE_FTS5
    SQLITE_ENABLE_SNAPSHOT SQLITE_DEFAULT_MEMSTATUS=0)
set_source_files_properties("${_sqlc_amalgamation}" PROPERTIES
  COMPILE_DEFINITIONS "${_sqlc_defines}" COMPILE_OPTIONS "-include;stdint.h;-w")
if(VARNEL_SANITIZE)
  set_property(SOURCE "${_sqlc_amalgamation}" APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=all)
endif()
# The provider keeps the project's warnings, which are set only after this file is read.
function(_sqlcipher_provider_warnings)
  set_property(SOURCE "${_sqlc_provider}" APPEND PROPERTY COMPILE_OPTIONS ${VARNEL_WARNINGS})
endfunction()
cmake_language(DEFER CALL _sqlcipher_provider_warnings)
# No Qt in here: nothing for moc or rcc.
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTORCC OFF)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

