# Included by CTest (a TEST_INCLUDE_FILES entry written by modelith_tests): registers one test per
# GoogleTest suite of one test program, run as `<program> --gtest_filter=<suite>.*`, named
# "<suite>" and labelled with the folder. The suites are listed once after each build of the
# program (the list is kept beside it and read again only when the program is newer).
# Set by the caller: MDLT_EXE, MDLT_LABEL, MDLT_DIR (working folder), MDLT_TIMEOUT, MDLT_LIST (the
# kept list), MDLT_COSTS (cmake/test-costs.txt: the slow suites' times, so that CTest starts them
# first in a build folder that has no cost data of its own yet).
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
foreach(suite IN LISTS suites)
  add_test("${suite}" "${MDLT_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    WORKING_DIRECTORY "${MDLT_DIR}"
    LABELS "${MDLT_LABEL}"
    ENVIRONMENT QT_QPA_PLATFORM=offscreen
    TIMEOUT "${MDLT_TIMEOUT}")
  if(DEFINED "mdlt_cost_${suite}")
    set_tests_properties("${suite}" PROPERTIES COST "${mdlt_cost_${suite}}")
  endif()
endforeach()
