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

# --- Platform layer (tests/platform/win32/) and the stand-in host -----------
# tovik.exe: the stand-in host that tests copy into their host folders.
add_executable(tovik WIN32 support/win32/tovik_host.cc)
set_target_properties(tovik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support)
target_link_libraries(tovik PRIVATE user32)
if(TARGET platform_tests)
  # The platform tests carry resources of their own to find, and start
  # tovik.exe and further copies of themselves.
  enable_language(RC)
  target_sources(platform_tests PRIVATE platform/win32/test_resources.rc)
  target_link_libraries(platform_tests PRIVATE user32 advapi32)
  add_dependencies(platform_tests tovik)
  target_compile_definitions(platform_tests PRIVATE
    TOVIK_HOST_PROGRAM="${CMAKE_BINARY_DIR}/tests/support/tovik.exe")
endif()

# --- The Win32 view of the dialogs (tests/gui/win32/): real dialogs on the
# installer's own resources, so they need the display that run-tests starts.
if(TARGET tovik_ui_win32)
  tovik_area_tests(gui tovik_installer_resources tovik_ui_win32 tovik_ui tovik_app tovik_platform)
  set_tests_properties(gui_tests PROPERTIES LABELS gui)
endif()
