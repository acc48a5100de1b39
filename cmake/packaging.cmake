# Install rules and the two Debian packages (CPack's DEB generator), built by
# scripts/package:
#   quorvex         the desktop client, its desktop entry, icons and AppStream data
#   quorvex-server  the web server, its systemd unit and its files in /etc/quorvex
# Their files come from packaging/ (see its README); the versions from project().
include_guard(GLOBAL)
include(GNUInstallDirs)

set(quorvex_packaging_dir "${CMAKE_SOURCE_DIR}/packaging")
set(quorvex_packaging_out "${CMAKE_BINARY_DIR}/packaging")
set(QUORVEX_SYSTEMD_UNIT_DIR "/lib/systemd/system" CACHE PATH "Where the server's systemd unit is installed")

# The files that name installed paths, filled in with them.
set(QUORVEX_CLIENT_PATH "${CMAKE_INSTALL_FULL_BINDIR}/quorvex")
set(QUORVEX_SERVER_PATH "${CMAKE_INSTALL_FULL_BINDIR}/quorvex-server")
set(QUORVEX_VERSION "${PROJECT_VERSION}")
foreach(file client/tech.kavel.quorvex.desktop server/quorvex-server.service
             client/quorvex.1 server/quorvex-server.1)
  configure_file("${quorvex_packaging_dir}/${file}" "${quorvex_packaging_out}/${file}" @ONLY)
endforeach()

# Debian wants the changelog compressed with maximal compression, without a
# time stamp, so the package is reproducible.
set(quorvex_changelog "${quorvex_packaging_out}/changelog.gz")
add_custom_command(
  OUTPUT "${quorvex_changelog}"
  COMMAND gzip -9n --stdout "${quorvex_packaging_dir}/changelog" > "${quorvex_changelog}"
  DEPENDS "${quorvex_packaging_dir}/changelog"
  VERBATIM)
foreach(page client/quorvex.1 server/quorvex-server.1)
  get_filename_component(name "${page}" NAME)
  add_custom_command(
    OUTPUT "${quorvex_packaging_out}/${name}.gz"
    COMMAND gzip -9n --stdout "${quorvex_packaging_out}/${page}" > "${quorvex_packaging_out}/${name}.gz"
    DEPENDS "${quorvex_packaging_out}/${page}"
    VERBATIM)
  list(APPEND quorvex_compressed_docs "${quorvex_packaging_out}/${name}.gz")
endforeach()
add_custom_target(quorvex_package_docs ALL DEPENDS "${quorvex_changelog}" ${quorvex_compressed_docs})

function(quorvex_install_package_docs component package)
  install(FILES "${quorvex_packaging_dir}/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
          COMPONENT ${component})
  install(FILES "${quorvex_changelog}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
          RENAME changelog.Debian.gz COMPONENT ${component})
endfunction()

if(TARGET quorvex)
  # The media extension and its GStreamer plugin, where the installed shell
  # looks for them (src/lib/shell/linux/media/page_media.cpp).
  set(extension_dir "${CMAKE_INSTALL_LIBDIR}/quorvex/web-extensions")
  target_compile_definitions(quorvex_shell PRIVATE
    QUORVEX_INSTALLED_EXTENSION_DIR="${CMAKE_INSTALL_FULL_LIBDIR}/quorvex/web-extensions")
  install(TARGETS quorvex RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT client)
  install(TARGETS quorvex-media-extension LIBRARY DESTINATION "${extension_dir}" COMPONENT client)
  install(TARGETS gstquorvexpagemedia LIBRARY DESTINATION "${extension_dir}/gstreamer" COMPONENT client)
  install(FILES "${quorvex_packaging_out}/client/tech.kavel.quorvex.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT client)
  install(FILES "${quorvex_packaging_dir}/client/tech.kavel.quorvex.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT client)
  # Every size icons/ has; "@2x" is the same size drawn at twice the pixels.
  foreach(icon 32x32 128x128 128x128@2)
    string(REPLACE "@2" "@2x" source "${icon}")
    install(FILES "${CMAKE_SOURCE_DIR}/icons/${source}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon}/apps"
            RENAME tech.kavel.quorvex.png COMPONENT client)
  endforeach()
  install(FILES "${quorvex_packaging_out}/quorvex.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT client)
  # The shell's own texts in other languages (src/lib/shell/linux/shell_texts.cpp).
  target_compile_definitions(quorvex_shell PRIVATE
    QUORVEX_INSTALLED_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
  install(DIRECTORY "${CMAKE_BINARY_DIR}/locale/" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}"
          COMPONENT client FILES_MATCHING PATTERN "quorvex.mo")
  quorvex_install_package_docs(client quorvex)
endif()

if(TARGET quorvex-server)
  install(TARGETS quorvex-server RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT server)
  install(FILES "${quorvex_packaging_out}/server/quorvex-server.service"
          DESTINATION "${QUORVEX_SYSTEMD_UNIT_DIR}" COMPONENT server)
  # Readable by the service's group only once the maintainer script has set
  # the group (postinst); the keys file is read by systemd alone.
  install(FILES "${quorvex_packaging_dir}/server/server.json"
          DESTINATION "${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvex" COMPONENT server
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
  install(FILES "${quorvex_packaging_dir}/server/server.env"
          DESTINATION "${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvex" COMPONENT server
          PERMISSIONS OWNER_READ OWNER_WRITE)
  install(FILES "${quorvex_packaging_dir}/server/quorvex-server.logrotate"
          DESTINATION "${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d" RENAME quorvex-server
          COMPONENT server)
  install(FILES "${quorvex_packaging_out}/quorvex-server.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT server)
  quorvex_install_package_docs(server quorvex-server)
endif()

# The packages. dpkg-shlibdeps finds the libraries' packages; the server's
# maintainer scripts need adduser for the system user.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quorvex")
# Each package's description below starts with its own synopsis line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "Quorvex maintainers <packages@kavel-tech.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kavel-tech.example/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quorvex)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "industrial power AI tools (desktop client)
Quorvex is a desktop client for industrial electricity users: an AI chat
workspace, a power-quality diagnosis, a SCADA monitor and a distribution
sandbox in one window. Its pages are built into the program; the AI tools
talk to a Quorvex server (package quorvex-server).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quorvex-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION web)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "industrial power AI tools (web server)
The server serves the Quorvex website, the account service, the AI chat
proxy, speech-to-text and the website's forms on one origin. It keeps its
data in SQLite or in a shared PostgreSQL database, and runs as a systemd
service under a system user of its own.")
set(quorvex_server_scripts "${CMAKE_BINARY_DIR}/packaging/server-control")
foreach(script postinst prerm postrm conffiles)
  configure_file("${quorvex_packaging_dir}/server/${script}" "${quorvex_server_scripts}/${script}"
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${quorvex_server_scripts}/postinst;${quorvex_server_scripts}/prerm;${quorvex_server_scripts}/postrm;${quorvex_server_scripts}/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
