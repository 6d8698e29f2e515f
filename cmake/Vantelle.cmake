# Shared helpers for the project's targets.

# Warnings as errors for our own code only; third-party headers come in as system includes.
function(vantelle_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -Wrestrict and -Wmaybe-uninitialized: g++ 12 reports false positives inside std::string and
    # std::variant at -O2 and above.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
      -Wno-missing-field-initializers -Wno-restrict -Wno-maybe-uninitialized)
  else()
    # Other compilers (clang for the fuzz targets) warn as they like; g++ is the one that gates.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  endif()
endfunction()

# While several people add files at once a source list can name a file a moment before it exists;
# with VANTELLE_TOLERATE_MISSING_SOURCES (off by default, and in CI) such a file is skipped with a
# warning (a target left with no sources is not made) instead of failing the whole configuration.
option(VANTELLE_TOLERATE_MISSING_SOURCES "Skip listed sources that do not exist yet" OFF)
function(vantelle_existing_sources out)
  set(kept)
  foreach(src ${ARGN})
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    if(EXISTS "${path}" OR NOT VANTELLE_TOLERATE_MISSING_SOURCES)
      list(APPEND kept "${src}")
    else()
      message(WARNING "skipping ${src}: it does not exist")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# vantelle_library(name SOURCES ... [LIBS ...] [PRIVATE_LIBS ...]) — LIBS are public: their
# headers reach the library's users; PRIVATE_LIBS only link.
function(vantelle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  vantelle_existing_sources(ARG_SOURCES ${ARG_SOURCES})
  if(NOT ARG_SOURCES)
    message(WARNING "${name}: no sources yet")
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  vantelle_warnings(${name})
endfunction()

# The layers. A logic library (models, policies, services, controllers) links only the platform's
# interface layers and other logic libraries: no Qt, no UI stand-ins, no simulated Mac, no Linux
# implementations. It is compiled with VANTELLE_LOGIC_LAYER, which makes the headers of
# platform/ui and platform/sim refuse to compile, and Qt's headers are not on its include path.
set(VANTELLE_LOGIC_PLATFORM platform_async platform_observe platform_foundation platform_graphics platform_system)

# vantelle_logic_library(name SOURCES ... [LIBS ...])
function(vantelle_logic_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  foreach(lib ${ARG_LIBS})
    if(NOT lib IN_LIST VANTELLE_LOGIC_PLATFORM AND NOT lib MATCHES "^vantelle_[a-z_]+$")
      message(FATAL_ERROR "${name}: a logic library may not link ${lib}")
    endif()
    if(lib MATCHES "_views$")
      message(FATAL_ERROR "${name}: a logic library may not link the views library ${lib}")
    endif()
  endforeach()
  vantelle_library(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  if(NOT TARGET ${name})
    return()
  endif()
  target_compile_definitions(${name} PRIVATE VANTELLE_LOGIC_LAYER)
  set_target_properties(${name} PROPERTIES VANTELLE_LAYER logic)
endfunction()

# vantelle_views_library(name SOURCES ... [LIBS ...]) — a subsystem's views: links platform_ui.
function(vantelle_views_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  foreach(lib ${ARG_LIBS})
    if(lib STREQUAL "platform_sim" OR lib STREQUAL "platform_linux")
      message(FATAL_ERROR "${name}: only executables and tests link ${lib}")
    endif()
  endforeach()
  vantelle_library(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} platform_ui)
  if(NOT TARGET ${name})
    return()
  endif()
  set_target_properties(${name} PROPERTIES VANTELLE_LAYER views)
endfunction()

# vantelle_test(name SOURCES ... [LIBS ...]) — one GoogleTest binary registered with CTest.
function(vantelle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  vantelle_existing_sources(ARG_SOURCES ${ARG_SOURCES})
  if(NOT ARG_SOURCES)
    message(WARNING "${name}: no sources yet")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE VANTELLE_SOURCE_DIR_VALUE="${PROJECT_SOURCE_DIR}"
                                              VANTELLE_APP_BUNDLE_VALUE="${VANTELLE_APP_DIR}")
  vantelle_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# vantelle_bench(name SOURCES ... [LIBS ...])
function(vantelle_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  vantelle_warnings(${name})
endfunction()
