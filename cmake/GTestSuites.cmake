# Included by CTest (a TEST_INCLUDE_FILES entry written by modelith_tests): registers one test per
# GoogleTest suite of one test program, run as `<program> --gtest_filter=<suite>.*`, named
# "<suite>" and labelled with the folder. The suites are listed once after each build of the
# program (the list is kept beside it and read again only when the program is newer).
# Set by the caller: MDLT_EXE, MDLT_LABEL, MDLT_DIR (working folder), MDLT_TIMEOUT, MDLT_LIST (the
# kept list), MDLT_COSTS (cmake/test-costs.txt: the slow suites' times, so that CTest starts them
# first in a build folder that has no cost data of its own yet), MDLT_BATCH (MODELITH_TEST_BATCH:
# with more than 1, the suites that cost under 2 s are run up to that many in one process, a test
# named "<suite>+<suite>+..." and run with `--gtest_filter=<suite>.*:<suite>.*...`: each start of a
# sanitizer program costs ~0.15 s of processor time; a failing case is named in the test's
# output, and `ctest -R <suite>` still finds its test).
if(NOT EXISTS "${MDLT_EXE}")
  add_test("${MDLT_LABEL}_tests_NOT_BUILT" "${MDLT_EXE}")
  return()
endif()
if(NOT EXISTS "${MDLT_LIST}" OR "${MDLT_EXE}" IS_NEWER_THAN "${MDLT_LIST}")
  execute_process(COMMAND "${MDLT_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${MDLT_DIR}" TIMEOUT 120
                  OUTPUT_VARIABLE listed RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    # A program that cannot list its tests is one failing test, with its output.
    add_test("${MDLT_LABEL}_tests_CANNOT_LIST" "${MDLT_EXE}" --gtest_list_tests)
    set_tests_properties("${MDLT_LABEL}_tests_CANNOT_LIST" PROPERTIES LABELS "${MDLT_LABEL}")
    return()
  endif()
  # Suite lines start in the first column and end with "." (a typed suite adds a comment);
  # cases are indented. A suite whose cases are all disabled runs nothing and is left out.
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)")
      set(case "${CMAKE_MATCH_1}")
      list(FIND suites "${suite}" found)
      if(found EQUAL -1 AND NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_|/DISABLED_"
         AND NOT case MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()
  string(REPLACE ";" "\n" text "${suites}")
  file(WRITE "${MDLT_LIST}" "${text}\n")
endif()
file(STRINGS "${MDLT_LIST}" suites)
if(DEFINED MDLT_COSTS AND EXISTS "${MDLT_COSTS}")
  file(STRINGS "${MDLT_COSTS}" rows REGEX "^[^# ]+ [0-9.]+$")
  foreach(row IN LISTS rows)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 seconds)
    set("mdlt_cost_${name}" "${seconds}")
  endforeach()
endif()
# A test per suite, or per batch of cheap suites (in their listed order).
set(tests "")
set(batch "")
if(NOT DEFINED MDLT_BATCH OR MDLT_BATCH LESS 1)
  set(MDLT_BATCH 1)
endif()
foreach(suite IN LISTS suites)
  if(MDLT_BATCH GREATER 1 AND (NOT DEFINED "mdlt_cost_${suite}" OR "${mdlt_cost_${suite}}" LESS 2))
    list(APPEND batch "${suite}")
    list(LENGTH batch size)
    if(size GREATER_EQUAL MDLT_BATCH)
      string(REPLACE ";" "+" name "${batch}")
      list(APPEND tests "${name}")
      set(batch "")
    endif()
  else()
    list(APPEND tests "${suite}")
  endif()
endforeach()
if(batch)
  string(REPLACE ";" "+" name "${batch}")
  list(APPEND tests "${name}")
endif()
foreach(test IN LISTS tests)
  string(REPLACE "+" ".*:" filter "${test}")
  add_test("${test}" "${MDLT_EXE}" "--gtest_filter=${filter}.*")
  set_tests_properties("${test}" PROPERTIES
    WORKING_DIRECTORY "${MDLT_DIR}"
    LABELS "${MDLT_LABEL}"
    ENVIRONMENT QT_QPA_PLATFORM=offscreen
    TIMEOUT "${MDLT_TIMEOUT}")
  if(DEFINED "mdlt_cost_${test}")
    set_tests_properties("${test}" PROPERTIES COST "${mdlt_cost_${test}}")
  endif()
endforeach()
