# Installation and the Debian packages, in one place.
#
# Two layouts. On Windows everything lies beside the program: medora.exe, medora-cli.exe and
# data/ (the app library and assets/). Elsewhere the Debian one, which the programs find from
# their own folder (src/platform/install_layout.h):
#   /usr/bin/medora, /usr/bin/medora-cli, /usr/bin/medora-sync-server
#   /usr/lib/medora/libmedora-app.so            (private: only the host loads it)
#   /usr/share/medora/assets/{l10n,fonts,icons}
#   the .desktop file, hicolor icons, AppStream metainfo, man pages, the sync server's unit.
#
# Two install components make the two packages: `desktop` (package medora) and `server`
# (package medora-sync-server). A new part of the desktop (a plugin medora-cli loads on demand)
# installs into MEDORA_INSTALL_LIBDIR with COMPONENT desktop.

include(GNUInstallDirs)

if(WIN32)
  set(MEDORA_INSTALL_BINDIR .)
  set(MEDORA_INSTALL_LIBDIR data)
  set(MEDORA_INSTALL_ASSETSDIR data/assets)
else()
  set(MEDORA_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(MEDORA_INSTALL_LIBDIR lib/medora)
  set(MEDORA_INSTALL_ASSETSDIR ${CMAKE_INSTALL_DATADIR}/medora/assets)
endif()

set(MEDORA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/cmake/debian)
# Everything the packages hold that a build makes (scripts/package builds this target alone).
add_custom_target(package_contents)
set(MEDORA_LINUX_ASSETS ${CMAKE_SOURCE_DIR}/assets/linux)

# What every program reads at run time: translations, document fonts, icons.
function(medora_install_assets component)
  foreach(folder l10n icons)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/${folder}
            DESTINATION ${MEDORA_INSTALL_ASSETSDIR} COMPONENT ${component})
  endforeach()
  if(WIN32)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/fonts
            DESTINATION ${MEDORA_INSTALL_ASSETSDIR} COMPONENT ${component})
    return()
  endif()
  # The Noto fonts in assets/fonts/ are copies of fonts-noto-core's, which the package depends
  # on: installed into /usr they are links to the system's files, so they are not on disk twice.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/fonts DESTINATION ${MEDORA_INSTALL_ASSETSDIR}
          COMPONENT ${component} PATTERN "Noto*.ttf" EXCLUDE)
  file(GLOB noto RELATIVE ${CMAKE_SOURCE_DIR}/assets/fonts ${CMAKE_SOURCE_DIR}/assets/fonts/Noto*.ttf)
  install(CODE "
    set(fonts \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MEDORA_INSTALL_ASSETSDIR}/fonts\")
    foreach(font ${noto})
      if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
        message(STATUS \"Linking: \${fonts}/\${font}\")
        file(CREATE_LINK ../../../fonts/truetype/noto/\${font} \${fonts}/\${font} SYMBOLIC)
      else()
        file(INSTALL ${CMAKE_SOURCE_DIR}/assets/fonts/\${font} DESTINATION \${fonts})
      endif()
    endforeach()" COMPONENT ${component})
endfunction()

# Man pages go in gzipped, as Debian wants them.
function(medora_install_man page component)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page})
  string(REPLACE "." "_" target man_${page})
  add_custom_target(${target} ALL DEPENDS ${gz})
  add_dependencies(package_contents ${target})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The Debian documents of a package: copyright and its changelog.
function(medora_install_debian_docs package component)
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION}-${MEDORA_DEBIAN_RELEASE})
  configure_file(${MEDORA_PACKAGING_DIR}/changelog.in
                 ${CMAKE_BINARY_DIR}/debian/${package}/changelog.Debian @ONLY)
  set(gz ${CMAKE_BINARY_DIR}/debian/${package}/changelog.Debian.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/${package}/changelog.Debian > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/${package}/changelog.Debian)
  add_custom_target(changelog_${component} ALL DEPENDS ${gz})
  add_dependencies(package_contents changelog_${component})
  install(FILES ${gz} ${MEDORA_PACKAGING_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

set(MEDORA_DEBIAN_RELEASE 1)

# --- the desktop: medora, medora-cli, the app library, assets ----------------------------------
if(TARGET medora)
  add_dependencies(package_contents medora medora-app)
  # Loaded by path, never linked: no soname, so nothing registers it with ldconfig.
  set_target_properties(medora-app PROPERTIES NO_SONAME ON)
  install(TARGETS medora RUNTIME DESTINATION ${MEDORA_INSTALL_BINDIR} COMPONENT desktop)
  # A private library loaded by path: not executable, no soname of its own to register.
  install(TARGETS medora-app
          LIBRARY DESTINATION ${MEDORA_INSTALL_LIBDIR} COMPONENT desktop
                  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          RUNTIME DESTINATION ${MEDORA_INSTALL_LIBDIR} COMPONENT desktop)
  # The record of its size and SHA-256 that the host checks, made again from the installed file:
  # packaging strips the library, and the build's record is of the unstripped one.
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND}
                  -DLIBRARY=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MEDORA_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:medora-app>
                  -P ${CMAKE_SOURCE_DIR}/cmake/library_digest.cmake COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT desktop)
endif()
add_dependencies(package_contents medora-cli)
install(TARGETS medora-cli RUNTIME DESTINATION ${MEDORA_INSTALL_BINDIR} COMPONENT desktop)
# The libraries medora-cli loads on demand (the PDF renderer, sync), private like the app
# library; the CLI looks for them there (install_layout.h). A build without Qt or sync has neither.
foreach(plugin medora-pdf medora-sync)
  if(TARGET ${plugin})
    add_dependencies(package_contents ${plugin})
    set_target_properties(${plugin} PROPERTIES NO_SONAME ON)
    install(TARGETS ${plugin}
            LIBRARY DESTINATION ${MEDORA_INSTALL_LIBDIR} COMPONENT desktop
                    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
            RUNTIME DESTINATION ${MEDORA_INSTALL_LIBDIR} COMPONENT desktop)
  endif()
endforeach()
medora_install_assets(desktop)

if(NOT WIN32)
  install(FILES ${MEDORA_LINUX_ASSETS}/com.tessory.medora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${MEDORA_LINUX_ASSETS}/com.tessory.medora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/medora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  # The fixed sizes, drawn from the SVG by the build (desktop.cmake).
  if(TARGET medora_icons)
    add_dependencies(package_contents medora_icons)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop)
  endif()
  medora_install_man(medora.1 desktop)
  medora_install_man(medora-cli.1 desktop)
  medora_install_debian_docs(medora desktop)
endif()

# --- the sync server and its service -----------------------------------------------------------
if(TARGET medora-sync-server AND NOT WIN32)
  add_dependencies(package_contents medora-sync-server)
  install(TARGETS medora-sync-server RUNTIME DESTINATION ${MEDORA_INSTALL_BINDIR}
          COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/server/systemd/medora-sync-server.service
          DESTINATION /lib/systemd/system COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/server/systemd/medora-sync-server.sysusers
          DESTINATION lib/sysusers.d RENAME medora-sync-server.conf COMPONENT server)
  medora_install_man(medora-sync-server.1 server)
  medora_install_debian_docs(medora-sync-server server)
endif()

# --- CPack: one .deb per component -------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME medora)
set(CPACK_PACKAGE_VENDOR tessory)
set(CPACK_PACKAGE_CONTACT "tessory <maintainers@tessory.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/packages)
set(CPACK_COMPONENTS_ALL desktop server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MEDORA_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessory.example/medora")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME medora)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION science)
# The printed documents and the screens need these beyond what the binaries link: the fonts
# for the scripts the bundled ones lack, Qt's SVG plugins for the icons.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-cjk, libqt6svg6")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-translations-l10n")
# One text: separate strings would make a list, whose semicolons end up in the control file.
string(CONCAT CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "records for small diagnostic laboratories\n"
    "Medora keeps the records of a small diagnostic laboratory: patients and\n"
    "referring doctors, a test catalogue, orders with results flagged high or\n"
    "low, payments, and printed lab reports and bills. It offers a dashboard,\n"
    "business reports, import from CSV and Excel, CSV export, backup and\n"
    "restore, and end-to-end encrypted sync, in seventeen languages.\n"
    "This package holds the desktop program medora and the command-line tool\n"
    "medora-cli.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME medora-sync-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "sqlite3, nginx")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${MEDORA_PACKAGING_DIR}/medora-sync-server/postinst
    ${MEDORA_PACKAGING_DIR}/medora-sync-server/prerm
    ${MEDORA_PACKAGING_DIR}/medora-sync-server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
string(CONCAT CPACK_COMPONENT_SERVER_DESCRIPTION
    "sync service for Medora devices\n"
    "medora-sync-server stores the sealed records that Medora devices sync\n"
    "through it, per business, with a salt and a password verifier; it never\n"
    "sees a table, an id or a field value. The package runs it as a hardened\n"
    "systemd service on 127.0.0.1:8443, for a TLS proxy in front.")

include(CPack)
