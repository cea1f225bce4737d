# The operating system's implementations of the platform interfaces, one target per folder,
# and medora_platform_native: the ones of the system being built for. Programs and tests link
# the native target; nothing else names a platform folder.
#
#   Linux    platform/posix (files, process, terminal) + platform/linux (heap readying)
#   Windows  platform/windows (files, process, console, %APPDATA%, Credential Manager)

add_library(medora_platform_native INTERFACE)
if(WIN32)
  medora_layer(platform_windows DIR platform/windows SEES base platform platform/windows
               LINKS medora_platform)
  # Credential Manager (advapi32), CommandLineToArgvW (shell32).
  target_link_libraries(medora_platform_windows PUBLIC advapi32 shell32)
  target_compile_definitions(medora_platform_windows PRIVATE UNICODE _UNICODE)
  target_link_libraries(medora_platform_native INTERFACE medora_platform_windows)
else()
  medora_layer(platform_posix DIR platform/posix SEES base platform platform/posix
               LINKS medora_platform)
  # dlopen, for the libraries the command line loads on demand (shared_library.h).
  target_link_libraries(medora_platform_posix PUBLIC ${CMAKE_DL_LIBS})
  medora_layer(platform_linux DIR platform/linux SEES base platform platform/linux
               LINKS medora_platform)
  target_link_libraries(medora_platform_native INTERFACE medora_platform_posix
                        medora_platform_linux)
endif()
# The interfaces' portable parts (the system clock, the locale variables) call the functions
# each platform defines (process.h, environment.h), and the platform's files call back into
# them (joinPath): the static libraries depend on each other, and CMake repeats them on the
# link line so any program or shared library that links the one resolves both.
target_link_libraries(medora_platform PUBLIC medora_platform_native)
