# Shared helpers for the project's targets.

# Warnings as errors for our own code only; third-party headers come in as system includes.
function(vantelle_warnings target)
  # -Wrestrict and -Wmaybe-uninitialized: g++ 12 reports false positives inside std::string and
  # std::variant at -O2 and above.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers -Wno-restrict -Wno-maybe-uninitialized)
endfunction()

# vantelle_library(name SOURCES ... [LIBS ...])
function(vantelle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  vantelle_warnings(${name})
endfunction()

# vantelle_test(name SOURCES ... [LIBS ...]) — one GoogleTest binary registered with CTest.
function(vantelle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE VANTELLE_SOURCE_DIR_VALUE="${PROJECT_SOURCE_DIR}")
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
