# quorvex_embed_pages(<target> PAGES_DIR <dir> [DEPENDS <targets>...])
#
# Makes the static library <target>, which defines
#   const quorvex::store::AssetSource& quorvex::store::embedded_pages();
# (lib/store/embedded_pages.hpp) over every file of <dir>, Brotli-compressed.
# Link one such library into an executable. DEPENDS names targets that write
# <dir> and must run first; app_dist is added by itself for the default folder.
#
# The embed step runs on every build: it compares the folder with what it
# embedded last time (names, sizes, time stamps), so added, removed and changed
# files are always picked up, and it rewrites its outputs only when their
# content changes, so an unchanged page set compiles and links nothing.
include_guard(GLOBAL)
include(AppDist)

function(quorvex_embed_pages target)
  if(APPLE OR WIN32)
    # The generated assembler (.incbin into an ELF section) is written for Linux.
    message(FATAL_ERROR "quorvex_embed_pages() supports ELF platforms only so far")
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PAGES_DIR" "DEPENDS")
  if(NOT arg_PAGES_DIR)
    message(FATAL_ERROR "quorvex_embed_pages(${target}): PAGES_DIR is required")
  endif()
  cmake_path(ABSOLUTE_PATH arg_PAGES_DIR NORMALIZE)

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.embed")
  string(MAKE_C_IDENTIFIER "quorvex_pages_${target}" symbol)
  set(generated "${out}/pages.blob" "${out}/pages.s" "${out}/pages_table.cpp")

  add_custom_target(${target}_embed
    COMMAND quorvex-embed --pages "${arg_PAGES_DIR}" --out "${out}" --symbol "${symbol}"
    BYPRODUCTS ${generated} "${out}/pages.manifest"
    COMMENT "Embedding ${arg_PAGES_DIR}"
    VERBATIM)
  set(depends ${arg_DEPENDS})
  cmake_path(SET pages_dir_slash NORMALIZE "${arg_PAGES_DIR}/")
  cmake_path(SET app_dist_slash NORMALIZE "${QUORVEX_APP_DIST_DIR}/")
  if(TARGET app_dist AND pages_dir_slash STREQUAL app_dist_slash)
    list(APPEND depends app_dist)
  endif()
  if(depends)
    add_dependencies(${target}_embed ${depends})
  endif()

  add_library(${target} STATIC "${out}/pages.s" "${out}/pages_table.cpp")
  # The assembler does not report the file that .incbin reads.
  set_source_files_properties("${out}/pages.s" PROPERTIES OBJECT_DEPENDS "${out}/pages.blob")
  target_link_libraries(${target} PUBLIC quorvex_store)
  add_dependencies(${target} ${target}_embed)
endfunction()

# quorvex_app_pages(): the product's page set (QUORVEX_PAGES_DIR) as the one
# library `quorvex_app_pages`, made on the first call, so the shell and the
# server can both link it and the set is compressed once per build.
function(quorvex_app_pages)
  if(NOT TARGET quorvex_app_pages)
    quorvex_embed_pages(quorvex_app_pages PAGES_DIR "${QUORVEX_PAGES_DIR}")
  endif()
endfunction()
