# One library per source folder (static, or shared with VB_SHARED_LIBS). Its sources are picked up by glob from the folder and
# from its area subfolders (AREAS: the parts of the library a user tells apart), so that adding
# a file never needs a CMake edit.
function(vb_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;AREAS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(area ${ARG_AREAS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${patterns})
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    if(VB_SHARED_LIBS)
      add_library(${name} SHARED ${files})
      # No export macros here: every symbol is visible, as in the static build.
      set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    else()
      add_library(${name} STATIC ${files})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A library of the user interface: Qt's meta-object compiler on, and the widgets it is made of.
function(vb_ui_library name)
  vb_library(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Qt's widget headers are most of what a UI source costs to compile: the shell's precompiled
  # ones (app/CMakeLists.txt) serve every UI library above it.
  get_target_property(type ${name} TYPE)
  if(TARGET vb_app AND NOT name STREQUAL "vb_app" AND type MATCHES "^(STATIC|SHARED)_LIBRARY$")
    target_precompile_headers(${name} REUSE_FROM vb_app)
  endif()
endfunction()

# A test executable's sources compiled VB_UNITY_BATCH_SIZE at a time. Each source keeps its
# helpers to itself (GoogleTest sources: in a namespace named after the file; QtTest sources:
# names of their own), as a batch is one translation unit. CMake links the batches last
# first, so tests register in another order than file by file: the shards (every n-th test
# or test class) hold other tests than before, as many.
function(vb_test_unity target)
  if(VB_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VB_UNITY_BATCH_SIZE})
    # GCC warns of a class with a base or member from an anonymous namespace only outside the
    # main file, which in a batch is every source but the first: each source's helpers stay
    # its own all the same.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# One GoogleTest executable per tested folder, run as SHARDS CTest entries (default 1)
# through GoogleTest's own sharding: test i of the list runs in entry i % SHARDS, so a
# table's long cases spread over the entries. One process per test would pay the
# sanitizer's start-up and exit leak scan hundreds of times; a failing entry's output
# names its test. Pick SHARDS so that an entry runs about a minute in the sanitizer build
# and CTest -j keeps every core busy; one test alone: the executable with --gtest_filter.
# ALONE: GoogleTest filters of tests long enough to be entries of their own (name_alone_i,
# started first: COST ALONE_COST seconds, default 100), left out of the shards, so that no
# shard depends on which long tests the round robin happens to give it.
function(vb_gtest name)
  cmake_parse_arguments(ARG "" "SHARDS;ALONE_COST" "DEPS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector>)
  vb_test_unity(${name})
  set(environment "TZ=UTC;LANG=C.UTF-8;LC_ALL=C.UTF-8")
  set(shard_filter)
  if(ARG_ALONE)
    if(NOT ARG_ALONE_COST)
      set(ARG_ALONE_COST 100)
    endif()
    list(JOIN ARG_ALONE ":" alone)
    set(shard_filter ";GTEST_FILTER=-${alone}")
    list(LENGTH ARG_ALONE alone_count)
    math(EXPR last_alone "${alone_count} - 1")
    foreach(i RANGE ${last_alone})
      list(GET ARG_ALONE ${i} filter)
      add_test(NAME ${name}_alone_${i} COMMAND ${name})
      set_tests_properties(${name}_alone_${i} PROPERTIES
        TIMEOUT 900 COST ${ARG_ALONE_COST} ENVIRONMENT "${environment};GTEST_FILTER=${filter}")
    endforeach()
  endif()
  math(EXPR last_shard "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME ${name}_${shard} COMMAND ${name})
    set_tests_properties(${name}_${shard} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}${shard_filter}")
  endforeach()
endfunction()

# One Google Benchmark executable per area.
function(vb_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads ${VB_ALLOCATOR_LIBRARY})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
