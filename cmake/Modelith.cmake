# Shared build rules: warnings, sanitizers, and the per-folder library and test helpers.

find_package(Threads REQUIRED)

# Every target of ours links this: warnings, and sanitizers when asked.
add_library(mdlt_options INTERFACE)
target_compile_options(mdlt_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>)
target_compile_definitions(mdlt_options INTERFACE $<$<CONFIG:Debug>:MDLT_DEBUG=1>)
if(MODELITH_WERROR)
  target_compile_options(mdlt_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:-Werror>)
endif()
if(MODELITH_SANITIZE)
  set(MDLT_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(mdlt_options INTERFACE ${MDLT_SAN_FLAGS})
  target_link_options(mdlt_options INTERFACE ${MDLT_SAN_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Stack use after return is looked for only when ASAN_OPTIONS asks (we never do); without the
    # code that asks, each function with locals on the stack is smaller and quicker to compile.
    target_compile_options(mdlt_options INTERFACE -fsanitize-address-use-after-return=never)
  endif()
endif()

# The test programs' own code (the suites, their fixtures and helpers) is built without the
# undefined-behaviour checks on null and misaligned pointers: they guard every member access, were a
# third of a test file's object code and a fifth of its compile time, and in test code add little
# to the address sanitizer, which reports a dereferenced null too. The libraries under test keep
# every check.
add_library(mdlt_test_options INTERFACE)
# GCC 12 warns of out-of-bounds copies, overflows and uninitialised reads in the standard library's
# string and container code once it is inlined into the test tables (copies of literal strings into
# aggregates; later GCCs no longer do): about twenty false reports in the tests, none in the
# libraries, which keep the warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(mdlt_test_options INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                         -Wno-maybe-uninitialized)
endif()
if(MODELITH_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(mdlt_test_options INTERFACE -fno-sanitize=alignment,null)
endif()

# With clang the sanitizer build is also the fuzzing build: the folders' libraries carry the
# coverage the fuzz targets (modelith_fuzzer) steer by, so one build serves the tests and the
# fuzzers. Test programs, peers and tools are not fuzzed and are built without it (it costs a
# quarter of a test file's compile time).
add_library(mdlt_fuzz_coverage INTERFACE)
if(MODELITH_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(mdlt_fuzz_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()
# Where the program data lives in the source tree, for the program folder lookup.
set(MDLT_SOURCE_DATA_DIR "${PROJECT_SOURCE_DIR}/data_files")
set(MDLT_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/testdata")

# The standard headers most files include, precompiled once (unity builds with clang): the folder
# libraries (modelith_share_headers) and the fuzz targets (modelith_fuzzer) all reuse this
# header, built with the options they share (position-independent, as those linking Qt already are).
# A target whose options differ (OpenMP) keeps a header of its own: clang refuses a header built
# otherwise.
set(MDLT_STANDARD_HEADERS <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <thread> <unordered_map> <utility> <vector>)
set(MDLT_TEST_HEADERS <gtest/gtest.h> <filesystem> <functional> <map> <memory> <string> <vector>)
set(MDLT_SHARE_HEADERS OFF)
if(MODELITH_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MDLT_SHARE_HEADERS ON)
  set(stub ${PROJECT_BINARY_DIR}/mdlt_standard_headers.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled standard headers that targets share.\n")
  add_library(mdlt_standard_headers OBJECT ${stub})
  set_target_properties(mdlt_standard_headers PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(mdlt_standard_headers PRIVATE mdlt_options mdlt_fuzz_coverage)
  target_precompile_headers(mdlt_standard_headers PRIVATE ${MDLT_STANDARD_HEADERS})
endif()

# modelith_library(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder, made of every .cpp directly in the folder.
function(modelith_library name)
  cmake_parse_arguments(ML "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # A folder whose first sources have not come yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE mdlt_options ${ML_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  if(MDLT_SHARE_HEADERS)
    # The standard headers most files include, parsed once (half a batch's time): the shared header
    # or, for a library whose options differ, one of its own (modelith_share_headers).
    set_property(GLOBAL APPEND PROPERTY MDLT_FOLDER_LIBRARIES ${name})
  elseif(MODELITH_UNITY_BUILD)
    # The same, parsed once per library.
    target_precompile_headers(${name} PRIVATE ${MDLT_STANDARD_HEADERS})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC mdlt_options ${ML_PUBLIC_LIBS}
                        PRIVATE mdlt_fuzz_coverage ${ML_PRIVATE_LIBS})
endfunction()

# modelith_tests(<folder> LIBS ...)
# One GoogleTest executable per folder (tests/*.cpp), each test registered with CTest
# and labelled by folder. Tests run headless: Qt on its offscreen platform, GL through EGL.
function(modelith_tests folder)
  if(NOT MODELITH_TESTS)
    return()
  endif()
  cmake_parse_arguments(MT "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${MT_LIBS} mdlt_testing GTest::gtest GTest::gmock mdlt_options mdlt_test_options)
  # GoogleTest's headers are most of the compile time of a test file: parse them once (shared by
  # the test programs, modelith_share_headers) or once per folder.
  if(MDLT_SHARE_HEADERS)
    set_property(GLOBAL APPEND PROPERTY MDLT_TEST_PROGRAMS ${exe})
  else()
    target_precompile_headers(${exe} PRIVATE ${MDLT_TEST_HEADERS})
  endif()
  target_compile_definitions(${exe} PRIVATE
    MDLT_TESTDATA_DIR="${MDLT_TESTDATA_DIR}"
    MDLT_FOLDER_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    MDLT_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  # One CTest test per suite, not per case (cmake/GTestSuites.cmake): the start of a test program
  # (above all a sanitizer one) costs more than most cases, and a suite's cases share their set-up
  # code anyway. `<folder>_tests --gtest_filter=Suite.Case` runs one case.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites_include.cmake")
  string(CONCAT content
    "set(MDLT_EXE \"$<TARGET_FILE:${exe}>\")\n"
    "set(MDLT_LABEL \"${folder}\")\n"
    "set(MDLT_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")\n"
    "set(MDLT_TIMEOUT 900)\n"
    "set(MDLT_BATCH \"${MODELITH_TEST_BATCH}\")\n"
    "set(MDLT_LIST \"${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.txt\")\n"
    "set(MDLT_COSTS \"${PROJECT_SOURCE_DIR}/cmake/test-costs.txt\")\n"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake\")\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

if(MODELITH_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
endif()

# modelith_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS <folder>])
# One libFuzzer target over a loader of outside data; built only with clang (the sanitizer
# build, see tools/fuzz.sh). Every target is compiled into one program, `modelith_fuzz`
# (modelith_write_fuzzer_list makes it): <name> is an object library whose entry point is renamed
# (LLVMFuzzerTestOneInput becomes MdltFuzzEntry_<name>), and <build>/<folder>/<name> is a link to
# the program, which runs the target its name picks (or MODELITH_FUZZ_TARGET names), so that CI
# links one program instead of one per target. Every target is listed in the global property
# MDLT_FUZZERS with its corpus folder (default: fuzz/corpus_<name> beside the CMakeLists.txt), so
# tools/fuzz.sh runs them all. The target `fuzzers` builds the program and its links.
function(modelith_fuzzer name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT MODELITH_TESTS)
    return()
  endif()
  cmake_parse_arguments(MF "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT MF_CORPUS)
    set(MF_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus_${name})
  endif()
  # A helper source two targets share (the test atoms) is compiled once, with the first of them.
  get_property(compiled GLOBAL PROPERTY MDLT_FUZZ_SOURCES)
  set(sources "")
  foreach(source IN LISTS MF_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT path IN_LIST compiled)
      list(APPEND sources ${path})
      set_property(GLOBAL APPEND PROPERTY MDLT_FUZZ_SOURCES ${path})
    endif()
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testing)
  # A target's own leak suppressions (__lsan_default_suppressions) are renamed the same way: the
  # program answers those of the target it runs.
  target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=MdltFuzzEntry_${name}
                                             __lsan_default_suppressions=MdltFuzzLeaks_${name})
  target_link_libraries(${name} PRIVATE ${MF_LIBS} mdlt_options mdlt_fuzz_coverage)
  # The standard headers precompiled once (a fuzz source parsing them itself took about twice as
  # long).
  if(MDLT_SHARE_HEADERS AND sources)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${name} REUSE_FROM mdlt_standard_headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY MDLT_FUZZERS "${name}=${CMAKE_CURRENT_BINARY_DIR}/${name}=${MF_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY MDLT_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY MDLT_FUZZ_LINKS ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_property(GLOBAL APPEND PROPERTY MDLT_FUZZ_LIBS ${MF_LIBS})
endfunction()

# Makes the fuzz program of every target (see modelith_fuzzer) and writes the list of targets
# (name, program, corpus) for tools/fuzz.sh; call once, last.
function(modelith_write_fuzzer_list)
  get_property(list GLOBAL PROPERTY MDLT_FUZZERS)
  string(REPLACE ";" "\n" text "${list}")
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "${text}\n")
  get_property(targets GLOBAL PROPERTY MDLT_FUZZ_TARGETS)
  if(NOT targets)
    return()
  endif()
  get_property(links GLOBAL PROPERTY MDLT_FUZZ_LINKS)
  get_property(libs GLOBAL PROPERTY MDLT_FUZZ_LIBS)
  list(REMOVE_DUPLICATES libs)
  set(declarations "")
  set(rows "")
  foreach(target IN LISTS targets)
    string(APPEND declarations "extern \"C\" int MdltFuzzEntry_${target}(const uint8_t *, size_t);\n"
                               "extern \"C\" __attribute__((weak)) const char *MdltFuzzLeaks_${target}();\n")
    string(APPEND rows "  {\"${target}\", MdltFuzzEntry_${target}, MdltFuzzLeaks_${target}},\n")
  endforeach()
  set(table ${PROJECT_BINARY_DIR}/FuzzTargets.inc)
  # Written only when it changes (file(CONFIGURE)): the program is not linked again for nothing.
  file(CONFIGURE OUTPUT ${table} CONTENT
       "// Made by CMake (modelith_write_fuzzer_list): every fuzz target of this build.\n${declarations}\nconst cFuzzTarget kFuzzTargets[] = {\n${rows}};\n" @ONLY)
  add_executable(modelith_fuzz ${PROJECT_SOURCE_DIR}/platform/testing/FuzzMain.cpp)
  target_include_directories(modelith_fuzz PRIVATE ${PROJECT_BINARY_DIR})
  target_compile_options(modelith_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(modelith_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(modelith_fuzz PRIVATE ${targets} ${libs} mdlt_options mdlt_fuzz_coverage)
  set(commands "")
  foreach(link IN LISTS links)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:modelith_fuzz> ${link})
  endforeach()
  add_custom_command(TARGET modelith_fuzz POST_BUILD ${commands} VERBATIM)
  add_custom_target(fuzzers)
  add_dependencies(fuzzers modelith_fuzz)
endfunction()

# A unity build batches the sources cmake/unity-groups.txt groups (tools/unity_groups.py makes it:
# files whose file-local names or macros would clash never share a batch); every other source,
# a new one included, is compiled alone. Call once, last. The list of every target's sources is
# written to <build>/unity-sources.txt for the tool.
function(modelith_apply_unity_groups)
  if(NOT MODELITH_UNITY_BUILD)
    return()
  endif()
  set(folders "")
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending folder)
    list(APPEND folders ${folder})
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${below})
  endwhile()
  set(listing "")
  foreach(folder IN LISTS folders)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
      get_target_property(sources ${target} SOURCES)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
        # A file with options of its own (-O2, OpenMP) cannot use the target's precompiled headers.
        get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(options)
          set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
        if(source MATCHES "\\.cpp$")
          string(APPEND listing "${target} ${source}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/unity-sources.txt "${listing}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/unity-groups.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-groups.txt rows REGEX "^[^#]")
  foreach(line IN LISTS rows)
    string(REPLACE " " ";" row "${line}")
    list(LENGTH row fields)
    if(NOT fields EQUAL 3)
      message(FATAL_ERROR "cmake/unity-groups.txt: the row \"${line}\" is not <target> <group> <file> "
                          "(make the file again with tools/unity_groups.py)")
    endif()
    list(GET row 0 target)
    list(GET row 1 group)
    list(GET row 2 file)
    if(TARGET ${target})
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP ${group})
    endif()
  endforeach()
endfunction()

# Gives each folder library the shared precompiled standard headers, and each test program those
# of the tests (GoogleTest's, built position-independent, as the test programs linking Qt already
# are, without the folders' own definitions), or a header of its own where its options differ:
# options of its own, or OpenMP's. Call once, last.
function(modelith_share_headers)
  if(NOT MDLT_SHARE_HEADERS)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY MDLT_TEST_PROGRAMS)
  if(tests)
    set(stub ${PROJECT_BINARY_DIR}/mdlt_test_headers.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled headers that test programs share.\n")
    add_library(mdlt_test_headers OBJECT ${stub})
    target_compile_options(mdlt_test_headers PRIVATE -fPIC)
    target_link_libraries(mdlt_test_headers PRIVATE GTest::gtest mdlt_options mdlt_test_options)
    target_precompile_headers(mdlt_test_headers PRIVATE ${MDLT_TEST_HEADERS})
  endif()
  get_property(libraries GLOBAL PROPERTY MDLT_FOLDER_LIBRARIES)
  foreach(name IN LISTS libraries tests)
    get_target_property(options ${name} COMPILE_OPTIONS)
    set(own OFF)
    if(options)
      set(own ON)
    endif()
    # (Imported targets are seen only in their folder: OpenMP's is told by its name. A header built
    # with other options is refused by the compiler, never used; a definition it lacks is not: it
    # comes after the standard headers, so a definition that changes them (_GLIBCXX_ASSERTIONS and
    # the like) belongs in mdlt_options, which every header is built with, or in a target's options.)
    get_target_property(links ${name} LINK_LIBRARIES)
    if(links MATCHES "OpenMP")
      set(own ON)
    endif()
    if(name IN_LIST tests)
      if(own)
        target_precompile_headers(${name} PRIVATE ${MDLT_TEST_HEADERS})
      else()
        target_compile_options(${name} PRIVATE -fPIC)
        target_precompile_headers(${name} REUSE_FROM mdlt_test_headers)
      endif()
    elseif(own)
      target_precompile_headers(${name} PRIVATE ${MDLT_STANDARD_HEADERS})
    else()
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_precompile_headers(${name} REUSE_FROM mdlt_standard_headers)
    endif()
  endforeach()
endfunction()
