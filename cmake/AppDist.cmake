# app_dist: assembles the default page-set folder (app-dist/) from web/, the
# parts in page-parts/ and the vendored browser libraries on every build. The
# script only touches files whose bytes changed, so an unchanged page set is
# not embedded again.
include_guard(GLOBAL)

set(QUORVEX_APP_DIST_DIR "${CMAKE_SOURCE_DIR}/app-dist")

cmake_path(SET _quorvex_pages_dir NORMALIZE "${QUORVEX_PAGES_DIR}/")
cmake_path(SET _quorvex_app_dist_dir NORMALIZE "${QUORVEX_APP_DIST_DIR}/")
if(_quorvex_pages_dir STREQUAL _quorvex_app_dist_dir)
  add_custom_target(app_dist
    COMMAND ${CMAKE_COMMAND} -E env "QUORVEX_PRODUCTION_ORIGIN=${QUORVEX_PRODUCTION_ORIGIN}"
            "${CMAKE_SOURCE_DIR}/scripts/build-app-dist" "${QUORVEX_APP_DIST_DIR}"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    COMMENT "Assembling app-dist/"
    VERBATIM)
endif()
