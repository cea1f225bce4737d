# The desktop: the platform services on Qt and libsecret; the screens (medora_ui);
# the application library medora-app (data/libmedora-app.so) and the program medora that
# loads it. The engine's static libraries are built position-independent so they link into
# the shared library.
find_package(Qt6 REQUIRED COMPONENTS Widgets Network Svg Pdf PdfWidgets PrintSupport Charts)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

function(medora_platform_target name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  medora_check_layer(${dir} DIR ${dir} TARGET ${name} SEES base platform ${dir})
endfunction()

medora_platform_target(medora_platform_qt platform/qt)
# The print service reads the PDF back (Qt PDF) to draw it for the printer (Qt Print Support).
target_link_libraries(medora_platform_qt PUBLIC Qt6::Widgets Qt6::Pdf Qt6::PrintSupport)
medora_platform_target(medora_platform_secret platform/linux/secret_service)
target_link_libraries(medora_platform_secret PUBLIC PkgConfig::LIBSECRET)

# The screens, static so that tests link them directly; the entry point alone makes the
# shared library.
file(GLOB_RECURSE MEDORA_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
list(FILTER MEDORA_UI_SOURCES EXCLUDE REGEX "/src/ui/entry/")
add_library(medora_ui STATIC ${MEDORA_UI_SOURCES})
target_link_libraries(medora_ui PUBLIC medora_engine medora_documents_pdf medora_platform_qt
                      Qt6::Widgets Qt6::Network Qt6::PdfWidgets Qt6::Charts)
medora_check_layer(ui DIR ui TARGET medora_ui RECURSE
                   SEES base platform platform/* model store l10n app documents documents/pdf lab transfer
                        sync sync/client
                        ui/*)

add_library(medora-app SHARED ${CMAKE_SOURCE_DIR}/src/ui/entry/app_entry.cpp)
target_link_libraries(medora-app PRIVATE medora_ui)
target_link_options(medora-app PRIVATE -Wl,--no-undefined)
set_target_properties(medora-app PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data)
# Its size and SHA-256 beside it, for the host to check before loading (see src/host/main.cpp).
add_custom_command(TARGET medora-app POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:medora-app>
                           -P ${CMAKE_SOURCE_DIR}/cmake/library_digest.cmake
                   VERBATIM)

add_executable(medora ${CMAKE_SOURCE_DIR}/src/host/main.cpp)
target_link_libraries(medora PRIVATE medora_platform_qt medora_platform_curl
                      medora_platform_secret Qt6::Widgets)
medora_check_layer(host DIR host TARGET medora SEES base platform platform/* host host/*)
medora_check_layer(host/windows DIR host/windows TARGET medora SEES base host/windows)

# The Windows host's plain decisions, built everywhere so that they are tested everywhere.
add_library(medora_host_logic STATIC ${CMAKE_SOURCE_DIR}/src/host/windows/host_logic.cpp)
target_include_directories(medora_host_logic PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(medora_host_logic PUBLIC medora_base)
add_dependencies(medora medora-app)

# The build tree runs like an installed one: data/assets beside the program.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/data)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/data/assets SYMBOLIC)
# The icon theme's fixed sizes, drawn from the SVG at build time (installed by packaging.cmake).
add_executable(medora_render_icon ${CMAKE_SOURCE_DIR}/cmake/tools/render_icon.cpp)
target_link_libraries(medora_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(MEDORA_ICON_SIZES 16 24 32 48 64 128 256)
set(icons)
foreach(size ${MEDORA_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/medora.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:medora_render_icon> ${CMAKE_SOURCE_DIR}/assets/icons/medora.svg ${size} ${png}
    DEPENDS medora_render_icon ${CMAKE_SOURCE_DIR}/assets/icons/medora.svg
    COMMENT "Drawing the ${size}-pixel icon")
  list(APPEND icons ${png})
endforeach()
add_custom_target(medora_icons ALL DEPENDS ${icons})
