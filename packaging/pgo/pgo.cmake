# Profile-guided optimisation of the release binary. The parsers are long
# chains of byte tests whose outcomes GCC cannot guess from the code alone:
# told by a profile which branches real texts take, it lays the hot paths
# out straight and inlines along them (md measured 8-10% faster).
#
# A release build with GCC first builds an instrumented tavok-kit of the
# same sources in pgo/build (an external project), runs train.sh with it,
# and compiles the Markdown engine (and the JSON and base code it uses) with
# the counts those runs wrote. Any change of a source rebuilds both and
# measures again. Object paths are taken relative to each build folder, so
# the two builds' counts match by name.
# TAVOK_PGO=OFF builds without (faster edit-compile cycles).

# Built from the profile: the Markdown engine and what it runs on (JSON text,
# UTF-8, standard input). The readers keep the code they had: the training
# does not run them (training them as well made the Markdown paths lukewarm,
# see train.sh), and built from a profile that never saw them they measured
# anywhere from 18% slower to 5% faster, no better than without.
file(GLOB tavok_pgo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/markdown/*.cpp
  ${CMAKE_SOURCE_DIR}/src/json/*.cpp ${CMAKE_SOURCE_DIR}/src/base/*.cpp)
set(tavok_pgo_flags_common -fprofile-prefix-path=${CMAKE_BINARY_DIR})

if(TAVOK_PGO_GENERATE)
  # The instrumented build: counts written at exit, so the release binary's
  # early _exit is left out.
  set_source_files_properties(${tavok_pgo_sources} PROPERTIES COMPILE_OPTIONS
    "-fprofile-generate=${TAVOK_PGO_GENERATE};${tavok_pgo_flags_common}")
  target_link_options(tavok-kit PRIVATE -fprofile-generate=${TAVOK_PGO_GENERATE})
  target_compile_definitions(tavok-kit PRIVATE TAVOK_EXIT_HANDLERS_NEEDED=1)
  return()
endif()

if(NOT TAVOK_PGO OR TAVOK_SANITIZE OR TAVOK_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release"
   OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

include(ExternalProject)
set(tavok_pgo_dir ${CMAKE_BINARY_DIR}/pgo)
set(tavok_pgo_tool ${tavok_pgo_dir}/build/tavok-kit)
set(tavok_pgo_stamp ${tavok_pgo_dir}/profile.stamp)
ExternalProject_Add(tavok_pgo_instrumented
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${tavok_pgo_dir}/build
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTAVOK_TESTS=OFF -DTAVOK_PGO=OFF
    -DTAVOK_PGO_GENERATE=${tavok_pgo_dir}/profile
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tavok-kit
  BUILD_BYPRODUCTS ${tavok_pgo_tool}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

file(GLOB tavok_pgo_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/pgo/*)
add_custom_command(OUTPUT ${tavok_pgo_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tavok_pgo_dir}/profile
  COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/pgo/train.sh ${tavok_pgo_tool} ${CMAKE_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${tavok_pgo_stamp}
  DEPENDS ${tavok_pgo_tool} ${tavok_pgo_inputs}
  COMMENT "Training runs for the profile-guided build"
  VERBATIM)
add_custom_target(tavok_pgo_profile DEPENDS ${tavok_pgo_stamp})
add_dependencies(tavok tavok_pgo_profile)
# Functions the training never ran are optimised as without a profile, not
# for size.
set_source_files_properties(${tavok_pgo_sources} PROPERTIES
  COMPILE_OPTIONS "-fprofile-use=${tavok_pgo_dir}/profile;-fprofile-partial-training;${tavok_pgo_flags_common}"
  OBJECT_DEPENDS ${tavok_pgo_stamp})
