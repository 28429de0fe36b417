# The tests of the Windows tree. They run under Wine (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR); tests/win32/run-tests prepares the prefix,
# the display and the Wine server that they need.
#
# Every Wine process start costs a fraction of a second, so each test program
# is one CTest entry rather than one per test case.

# GoogleTest from the sources of Debian's googletest package, built by the
# cross compiler.
set(TOVIK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOVIK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# tovik_area_tests(AREA LIBRARIES...): tests/<area>/*_test.cc and
# tests/<area>/win32/*_test.cc as one program, one CTest entry.
function(tovik_area_tests area)
  cmake_parse_arguments(arg "" "" "USER_LOCK_SUITES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_test.cc
       ${CMAKE_CURRENT_SOURCE_DIR}/${area}/win32/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${area}_tests ${sources})
  target_link_libraries(${area}_tests PRIVATE ${arg_UNPARSED_ARGUMENTS} gtest gtest_main)
  tovik_private_headers(${area}_tests tests)
  target_compile_definitions(${area}_tests PRIVATE TOVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${area}_tests COMMAND ${area}_tests)
  set_tests_properties(${area}_tests PROPERTIES TIMEOUT 600 LABELS unit)
endfunction()

tovik_area_tests(xml tovik_xml tovik_platform)
tovik_area_tests(platform tovik_platform)
tovik_area_tests(package tovik_package tovik_platform)
tovik_area_tests(store tovik_store tovik_xml tovik_platform)
tovik_area_tests(app tovik_app)
tovik_area_tests(tools tovik_setup_arguments)

# --- The Win32 view of the dialogs (tests/gui/win32/): real dialogs on the
# installer's own resources, so they need the display that run-tests starts.
if(TARGET tovik_ui_win32)
  tovik_area_tests(gui tovik_installer_resources tovik_ui_win32 tovik_ui tovik_app tovik_platform)
  set_tests_properties(gui_tests PROPERTIES LABELS gui)
endif()
