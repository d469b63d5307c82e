# Shared build rules: warnings, sanitizers, and the per-folder library and test helpers.

find_package(Threads REQUIRED)

# Every target of ours links this: warnings, and sanitizers when asked.
add_library(mdlt_options INTERFACE)
target_compile_options(mdlt_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>)
target_compile_definitions(mdlt_options INTERFACE $<$<CONFIG:Debug>:MDLT_DEBUG=1>)
if(MODELITH_SANITIZE)
  set(MDLT_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(mdlt_options INTERFACE ${MDLT_SAN_FLAGS})
  target_link_options(mdlt_options INTERFACE ${MDLT_SAN_FLAGS})
endif()
# Where the program data lives in the source tree, for the program folder lookup.
set(MDLT_SOURCE_DATA_DIR "${PROJECT_SOURCE_DIR}/data_files")
set(MDLT_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/testdata")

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
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC mdlt_options ${ML_PUBLIC_LIBS} PRIVATE ${ML_PRIVATE_LIBS})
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
  target_link_libraries(${exe} PRIVATE ${MT_LIBS} mdlt_testing GTest::gtest GTest::gmock mdlt_options)
  target_compile_definitions(${exe} PRIVATE
    MDLT_TESTDATA_DIR="${MDLT_TESTDATA_DIR}"
    MDLT_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${folder}
               ENVIRONMENT QT_QPA_PLATFORM=offscreen
               TIMEOUT 300)
endfunction()

if(MODELITH_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
endif()
