# A private X server for tests that need a display (SDL windows, the windowed
# program run). Include this file from a test folder's CMakeLists.txt, then
#   glimmer_windowed_test(<name> SOURCES ... LIBS ...)   GoogleTest executable, tier gl
#   glimmer_use_xvfb(<test> ...)                          plain add_test() tests
# Both give the tests the CTest fixture "xvfb" (Xvfb started before the first
# of them, stopped after the last), DISPLAY=:N and GLIMMER_WSI=sdl, and one
# resource lock so that windowed tests never run at the same time (focus and
# pointer are shared by the whole server).
include_guard(GLOBAL)

# The display number: -DGLIMMER_XVFB_DISPLAY=<n>, else a number derived from
# the build folder (so that several build folders on one machine differ),
# moved on past displays that are in use when CMake runs.
set(GLIMMER_XVFB_DISPLAY "" CACHE STRING "Display number of the X server for windowed tests (empty: choose)")
if(GLIMMER_XVFB_DISPLAY)
  set(_xvfb_n ${GLIMMER_XVFB_DISPLAY})
else()
  string(MD5 _xvfb_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_xvfb_hash}" 0 4 _xvfb_hex)
  math(EXPR _xvfb_n "100 + (0x${_xvfb_hex} % 800)")
  foreach(_xvfb_try RANGE 50)
    if(NOT EXISTS "/tmp/.X${_xvfb_n}-lock" AND NOT EXISTS "/tmp/.X11-unix/X${_xvfb_n}")
      break()
    endif()
    math(EXPR _xvfb_n "${_xvfb_n} + 1")
  endforeach()
endif()
set(GLIMMER_XVFB_DISPLAY_NUMBER ${_xvfb_n} CACHE INTERNAL "Display number the xvfb fixture uses")
set(_xvfb_state "${CMAKE_BINARY_DIR}/xvfb")

add_test(NAME xvfb_start COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/xvfb-start.sh ${_xvfb_n} ${_xvfb_state})
add_test(NAME xvfb_stop COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/xvfb-stop.sh ${_xvfb_n} ${_xvfb_state})
set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS xvfb TIMEOUT 60)
set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS xvfb TIMEOUT 30)

# glimmer_use_xvfb(<test>...): runs existing tests on the fixture's display.
# Nobody sits at that display: a message box is answered with OK at once (a
# test that wants another answer sets its own) instead of waiting forever.
function(glimmer_use_xvfb)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED xvfb RESOURCE_LOCK xvfb
    ENVIRONMENT "DISPLAY=:${GLIMMER_XVFB_DISPLAY_NUMBER}$<SEMICOLON>GLIMMER_WSI=sdl$<SEMICOLON>GLIMMER_MSGBOX_ANSWER=1")
endfunction()

# glimmer_windowed_test(<name> SOURCES ... LIBS ...): like glimmer_test with
# TIER gl, on the fixture's display.
function(glimmer_windowed_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    GLIMMER_SOURCE_DIR="${PROJECT_SOURCE_DIR}" GLIMMER_RUN_DIR="${GLIMMER_RUN_DIR}"
    GLIMMER_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  # Tests are listed from the sources at configure time (not discovered after
  # the build) so that the fixture's properties, a list among them, can be set.
  gtest_add_tests(TARGET ${name} SOURCES ${T_SOURCES} TEST_LIST tests)
  # A windowed test that has not finished in four minutes hangs on the display.
  set_tests_properties(${tests} PROPERTIES LABELS gl SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 240)
  glimmer_use_xvfb(${tests})
endfunction()
