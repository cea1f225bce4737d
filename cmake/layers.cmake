# medora_layer(NAME [DIR folder] SEES folder... [LINKS target...])
#   A static library medora_<NAME> from src/<folder>/*.cpp (folder defaults to NAME) whose
#   includes may name only the folders it SEES.
# medora_check_layer(NAME DIR folder TARGET target SEES folder... [RECURSE])
#   The include check alone, for a target made elsewhere (an executable, a Qt library).

function(medora_check_layer name)
  cmake_parse_arguments(ARG "RECURSE" "DIR;TARGET" "SEES" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${ARG_DIR})
  if(ARG_RECURSE)
    file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  else()
    file(GLOB checked CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  endif()
  string(REPLACE "/" "_" stampName "${name}")
  # A list would split into separate arguments of the command.
  string(REPLACE ";" "," allowed "${ARG_SEES}")
  set(stamp ${CMAKE_BINARY_DIR}/layer-checks/${stampName}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DDIR=${dir} -DALLOWED=${allowed}
            -DSTAMP=${stamp} -DRECURSE=${ARG_RECURSE} -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${checked} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of the ${name} layer")
  add_custom_target(check_layer_${stampName} DEPENDS ${stamp})
  add_dependencies(${ARG_TARGET} check_layer_${stampName})
endfunction()

function(medora_layer name)
  cmake_parse_arguments(ARG "" "DIR" "SEES;LINKS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  add_library(medora_${name} STATIC ${sources})
  target_include_directories(medora_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_LINKS)
    target_link_libraries(medora_${name} PUBLIC ${ARG_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MEDORA_ENGINE_LIBRARIES medora_${name})
  medora_check_layer(${name} DIR ${ARG_DIR} TARGET medora_${name} SEES ${ARG_SEES})
endfunction()
