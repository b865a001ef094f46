# SPDX-License-Identifier: MIT
# demo_test(<name> {PYTEST <file> [PARALLEL] | COMMAND <command>...} [EACH_SDL]
#           [LABELS <label>...] [TIMEOUT <seconds>] [ENVIRONMENT <var=value>...]
#           [WORKING_DIRECTORY <dir>])
# The one way a build of the project registers a test. PYTEST runs a file of tests/e2e
# with pytest, with PARALLEL in a pytest-xdist worker for each core. EACH_SDL adds it
# once for each SDL 1.2: <name> on the one the demos are linked with (label "classic",
# SDL_RUNTIME_DIR) and <name>.sdl12-compat on sdl12-compat, SDL 1.2 on top of SDL 2
# (label "sdl12-compat", SDL12_COMPAT_DIR, when DEMO_TEST_SDL12_COMPAT is on); DEMO_SDL_DIR
# then tells the test which directory its SDL must come from. Every test finds the
# driver (tools/drive/) on PYTHONPATH and keeps what it saw when it failed in
# test-failures/<test>/ of the build.
get_filename_component(demo_test_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_program(DEMO_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)

function(demo_test name)
  cmake_parse_arguments(TEST "PARALLEL;EACH_SDL" "PYTEST;TIMEOUT;WORKING_DIRECTORY"
                        "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(TEST_PYTEST)
    if(NOT DEMO_PYTHON3)
      message(FATAL_ERROR "python3 not found in /usr/bin: Debian's python3 runs the tests")
    endif()
    set(workers)
    if(TEST_PARALLEL)
      set(workers -n auto)
    endif()
    set(TEST_COMMAND ${DEMO_PYTHON3} -m pytest -q -p no:cacheprovider ${workers}
                     ${TEST_PYTEST})
    if(NOT TEST_WORKING_DIRECTORY)
      set(TEST_WORKING_DIRECTORY ${demo_test_root}/tests/e2e)
    endif()
  endif()
  set(passes once)
  if(TEST_EACH_SDL)
    set(passes classic)
    if(DEMO_TEST_SDL12_COMPAT)
      list(APPEND passes sdl12-compat)
    endif()
  endif()
  foreach(pass IN LISTS passes)
    set(test ${name})
    set(labels ${TEST_LABELS})
    set(environment ${TEST_ENVIRONMENT} PYTHONPATH=${demo_test_root}/tools)
    if(pass STREQUAL "classic")
      list(APPEND labels classic)
      list(APPEND environment DEMO_SDL_DIR=${SDL_RUNTIME_DIR})
    elseif(pass STREQUAL "sdl12-compat")
      set(test ${name}.${pass})
      list(APPEND labels ${pass})
      list(APPEND environment LD_LIBRARY_PATH=${SDL12_COMPAT_DIR}
           DEMO_SDL_DIR=${SDL12_COMPAT_DIR})
    endif()
    list(APPEND environment DEMO_FAILURES=${CMAKE_BINARY_DIR}/test-failures/${test})
    set(where)
    if(TEST_WORKING_DIRECTORY)
      set(where WORKING_DIRECTORY ${TEST_WORKING_DIRECTORY})
    endif()
    add_test(NAME ${test} COMMAND ${TEST_COMMAND} ${where})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
    if(labels)
      set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    endif()
    if(TEST_TIMEOUT)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
