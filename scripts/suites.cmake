# Read by CTest (from the test file scripts/test writes into build/suites): every test of the
# build trees q7_suites (build/<suite> below q7_root) in one run, so that one scheduler shares
# the processors of -j and the engine slots among all of them and the long tests of every tree
# start first, instead of one tree's tests after the other's. Each test is named
# "<suite>/<name>": a tree's settings of its tests (its include files say only the bare name)
# reach only its own tests, and a failure names its tree.
#
# Then "whole/<program>" runs each test program of the tree q7_whole_suite once more whole (one
# process for all its cases but the engine suites, which start engines of their own and leave
# nothing behind in the test's process): state one case leaves behind for the next shows there.
# It starts after the cases it runs (those that hold no engine slot) have ended in every tree,
# so that no case runs beside its own copy, but need not wait for its program's engine tests.
# CTest starts the dependencies of other tests before all others, so that the engine tests are
# dependencies too, of "whole/engine tests ended": every case then sorts by its cost alone.
cmake_policy(VERSION 3.25)

# Calls command with the calling function's arguments (ARGV0 .. ARGV<argc - 1> of its scope),
# each as it came, semicolons and all; the test names in them (the first argument only, or all
# before PROPERTIES) get "<suite>/" in front.
macro(q7_suite_call command argc names)
  set(q7_call "${command}(")
  set(q7_named TRUE)
  math(EXPR q7_last "${argc} - 1")
  foreach(q7_i RANGE 0 ${q7_last})
    set(q7_arg "${ARGV${q7_i}}")
    if(q7_arg STREQUAL "PROPERTIES")
      set(q7_named FALSE)
    elseif(q7_named)
      set(q7_arg "${q7_suite}/${q7_arg}")
      if("${names}" STREQUAL "first")
        set(q7_named FALSE)
      endif()
    endif()
    string(APPEND q7_call " [=====[${q7_arg}]=====]")
  endforeach()
  cmake_language(EVAL CODE "${q7_call})")
endmacro()

function(add_test)
  q7_suite_call(_add_test ${ARGC} first)
  # A case's program (a "NOT_BUILT" placeholder has none).
  if(ARGC GREATER 1)
    get_filename_component(program "${ARGV1}" NAME)
    set_property(GLOBAL PROPERTY q7_program_${q7_suite}/${ARGV0} ${program})
    set_property(GLOBAL APPEND PROPERTY q7_cases "${q7_suite}/${ARGV0}")
  endif()
endfunction()

function(set_tests_properties)
  q7_suite_call(_set_tests_properties ${ARGC} all)
  # The tests that hold engine slots (every test holds a share of its tree's zones).
  list(FIND ARGV "RESOURCE_GROUPS" at)
  set(groups "")
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET ARGV ${at} groups)
  endif()
  if(groups MATCHES "(^|,)engines:")
    foreach(name IN LISTS ARGV)
      if(name STREQUAL "PROPERTIES")
        break()
      endif()
      set_property(GLOBAL PROPERTY q7_engine_${q7_suite}/${name} TRUE)
    endforeach()
  endif()
endfunction()

foreach(q7_suite IN LISTS q7_suites)
  subdirs("${q7_root}/build/${q7_suite}")
endforeach()

if(q7_whole_suite)
  get_property(cases GLOBAL PROPERTY q7_cases)
  set(engine_cases "")
  foreach(name IN LISTS cases)
    get_property(engine GLOBAL PROPERTY q7_engine_${name})
    if(engine)
      list(APPEND engine_cases "${name}")
      # An engine case whose name does not say so is left out of its whole run by name.
      get_property(program GLOBAL PROPERTY q7_program_${name})
      string(REGEX REPLACE "^[^/]*/" "" bare "${name}")
      if(NOT bare MATCHES "^Engine")
        list(APPEND engine_names_${program} "${bare}")
      endif()
    else()
      get_property(program GLOBAL PROPERTY q7_program_${name})
      list(APPEND cases_${program} "${name}")
    endif()
  endforeach()
  set(tests_dir "${q7_root}/build/${q7_whole_suite}/tests")
  # A whole run reads its tree's game folder as its cases do.
  set(zone_share "")
  if(q7_whole_suite MATCHES "^(release|asan)$")
    set(zone_share RESOURCE_GROUPS "zones_${q7_whole_suite}:1")
  endif()
  file(GLOB programs LIST_DIRECTORIES false "${tests_dir}/test_*")
  foreach(path IN LISTS programs)
    get_filename_component(program "${path}" NAME)
    # Executables only (the include files of CTest sit there too).
    if(program MATCHES "\\.")
      continue()
    endif()
    set(skipped "Engine*")
    if(engine_names_${program})
      list(REMOVE_DUPLICATES engine_names_${program})
      list(PREPEND engine_names_${program} "Engine*")
      list(JOIN engine_names_${program} ":" skipped)
    endif()
    _add_test("whole/${program}" "${path}" --gtest_brief=1 "--gtest_filter=-${skipped}")
    _set_tests_properties("whole/${program}" PROPERTIES WORKING_DIRECTORY "${tests_dir}" TIMEOUT 600
      DEPENDS "${cases_${program}}" ${zone_share})
  endforeach()
  if(engine_cases)
    _add_test("whole/engine tests ended" echo "every engine test has ended")
    _set_tests_properties("whole/engine tests ended" PROPERTIES DEPENDS "${engine_cases}")
  endif()
endif()
