# Read by CTest after the tests are discovered (a TEST_INCLUDE_FILES entry): gives each test of
# test_costs.txt its measured seconds in this build's suite as its COST, so that the longest
# tests start first and the end of a run is not left to a few long ones. CTest keeps its own
# measured costs (CTestCostData.txt) only for tests with no COST, and an engine test has one:
# its size, which stays for an engine test the table does not know yet (it is far above any
# measured cost, so such a test starts among the first).
#   q7_cost_table   the table
#   q7_cost_column  1 for the asan suite's seconds, 2 for the release suite's
file(STRINGS "${q7_cost_table}" q7_cost_rows REGEX "^[0-9-]")
foreach(row IN LISTS q7_cost_rows)
  if(NOT row MATCHES "^([0-9.]+|-) ([0-9.]+|-) ([^ ]+)$")
    message(WARNING "${q7_cost_table}: not a row of costs: ${row}")
    continue()
  endif()
  set(q7_cost "${CMAKE_MATCH_${q7_cost_column}}")
  if(q7_cost STREQUAL "-")
    continue()
  endif()
  set_tests_properties("${CMAKE_MATCH_3}" PROPERTIES COST ${q7_cost})
endforeach()
