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
tovik_area_tests(platform tovik_platform tovik_bundle)
tovik_area_tests(bundle tovik_bundle)

# --- The portable layers' tests ----------------------------------------------
# The same test files as on Linux, less tests/<area>/posix/. Tests that run
# the tools stay on Linux: the tools of this tree are Linux programs
# (TOVIK_HOST_TOOLS_DIR).
tovik_area_tests(package tovik_package tovik_platform)
tovik_area_tests(store tovik_store tovik_xml tovik_platform)
tovik_area_tests(tools tovik_setup_arguments)
tovik_area_tests(maker tovik_maker)
# The installer's core and its dialogs with fakes; no console view on Windows.
tovik_area_tests(app tovik_ui tovik_ui_silent tovik_app tovik_package tovik_xml tovik_bundle
                 tovik_platform)
if(TARGET app_tests)
  # The record's schema is checked against the README's table of events.
  target_compile_definitions(app_tests PRIVATE TOVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
tovik_area_tests(ui tovik_ui tovik_ui_silent tovik_app tovik_platform)
if(TARGET package_tests)
  # The packed sample, made by the Linux tree's tovik-pack.
  add_dependencies(package_tests tovik_sample_pack)
  # The journal's tests set a file's access list.
  target_link_libraries(package_tests PRIVATE advapi32)
  target_compile_definitions(package_tests PRIVATE
    TOVIK_SAMPLE_PACK="${TOVIK_SAMPLE_PACK}"
    TOVIK_SAMPLE_DESCRIPTOR="${TOVIK_SAMPLE_DESCRIPTOR}")
endif()
if(TARGET app_tests)
  # The sandbox points TMP at its own folder; the mutexes and the registry
  # are in memory, so these tests meet no other run.
  target_sources(app_tests PRIVATE app/win32/sandbox_world.cc)
endif()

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
  # Its resources hold the place of a check value, stamped as
  # tovik-mkinstaller stamps an installer, by the Linux tree's tool.
  add_custom_command(TARGET platform_tests POST_BUILD
    COMMAND ${TOVIK_HOST_TOOLS_DIR}/../tests/support/tovik-stamp-check $<TARGET_FILE:platform_tests>
    VERBATIM)
  # tovik.exe holds the host's mutex, which the end-to-end runs meet too.
  set_tests_properties(platform_tests PROPERTIES RESOURCE_LOCK tovik_session_mutexes)
endif()

# --- End to end: the installer under Wine, driven through its windows --------
# Each case has a host folder of its own in the prefix; they share the
# session's mutexes, so they run one at a time.
# tovik_win32_e2e(CASE...): one CTest entry per case of installer_e2e.sh.
function(tovik_win32_e2e)
  if(NOT TARGET tovik-setup OR NOT TARGET tovik)
    return()
  endif()
  foreach(case ${ARGN})
    add_test(NAME win32_e2e_${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/installer_e2e.sh ${case}
                     ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/resources/sample
                     ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
    set_tests_properties(win32_e2e_${case} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
  endforeach()
endfunction()
tovik_win32_e2e(no_host host_trailing_space host_not_running existing_folder screen_saver
                second_instance running_host_yes running_host_no running_host_ignores_close
                stop_many_files)

# --- tovik-mkinstaller started from Explorer: a dropped folder, the usage -----
# tovik-answer-box: reads a message box and clicks one of its buttons.
add_executable(tovik-answer-box support/win32/answer_box.cc)
target_link_libraries(tovik-answer-box PRIVATE tovik_platform shell32)
set_target_properties(tovik-answer-box PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support)
if(TARGET tovik-setup)
  add_test(NAME win32_mkinstaller_desktop
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/mkinstaller_desktop.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/resources/sample)
  # Its boxes come to the front, where the end-to-end cases press their keys:
  # never beside them.
  set_tests_properties(win32_mkinstaller_desktop PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                       LABELS e2e RESOURCE_LOCK tovik_session_mutexes)
endif()

# --- Upgrades and removal: 1.0 and 1.1 of one gadget over the user's changes -
# With /S and --silent, then once through the windows, whose boxes
# tovik-answer-box reads and answers; in the prefix of code page 932 and in
# that of 1252.
if(TARGET tovik-setup-stub AND TARGET tovik AND TARGET tovik-mkinstaller)
  add_test(NAME win32_upgrade_e2e
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/upgrade_e2e.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
  add_test(NAME win32_upgrade_e2e_latin
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant latin ${CMAKE_BINARY_DIR}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/upgrade_e2e.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
  set_tests_properties(win32_upgrade_e2e win32_upgrade_e2e_latin PROPERTIES TIMEOUT 300
                       SKIP_RETURN_CODE 77 RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
endif()

# --- Windows installers written from Linux -----------------------------------
# update_resources: Windows' own resource writer, to compare with ours.
add_executable(update_resources support/win32/update_resources.cc)
set_target_properties(update_resources PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support)
if(TARGET tovik-setup)
  add_test(NAME win32_pe_roundtrip
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/pe_roundtrip.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller ${TOVIK_HOST_TOOLS_DIR}/../tests/support/tovik-pe-dump
                   ${PROJECT_SOURCE_DIR}/resources/sample ${PROJECT_SOURCE_DIR}/resources/pictures)
  set_tests_properties(win32_pe_roundtrip PROPERTIES TIMEOUT 120 LABELS e2e)
endif()

# --- The memory of a large installation --------------------------------------
# win32_large_memory: a 256 MiB add-on installed silently, its peak memory
# bounded above Wine's own floor.
if(TARGET tovik-setup-stub AND TARGET tovik-mkinstaller)
  add_test(NAME win32_large_memory
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/large_memory.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
  set_tests_properties(win32_large_memory PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
endif()

# --- The Win32 view of the dialogs (tests/gui/win32/): real dialogs on the
# installer's own resources, so they need the display that run-tests starts.
if(TARGET tovik_ui_win32)
  tovik_area_tests(gui tovik_installer_resources tovik_ui_win32 tovik_ui tovik_app tovik_bundle
                   tovik_platform)
  # Its dialogs bear the installer's captions, which the end-to-end runs look
  # for: never both at once.
  set_tests_properties(gui_tests PROPERTIES LABELS gui RESOURCE_LOCK tovik_session_mutexes)
endif()

# --- Other Windows set-ups (tests/win32/wine-variant): an ANSI code page
# other than 932, and 144 DPI. Each prefix costs a copy of the Japanese one
# and a Wine server: only the dialogs' tests and one end-to-end case run there.
if(TARGET gui_tests)
  foreach(variant latin dpi144)
    add_test(NAME gui_tests_${variant}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant ${variant} ${CMAKE_BINARY_DIR}
                     wine $<TARGET_FILE:gui_tests>)
    set_tests_properties(gui_tests_${variant} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                         LABELS gui RESOURCE_LOCK tovik_session_mutexes)
  endforeach()
endif()
if(TARGET tovik-setup AND TARGET tovik)
  # Enter, Enter installs with the list byte for byte, where the installer's
  # texts would be garbage if they went through the ANSI code page.
  add_test(NAME win32_e2e_host_not_running_latin
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant latin ${CMAKE_BINARY_DIR}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/installer_e2e.sh host_not_running
                   ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/resources/sample
                   ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
  set_tests_properties(win32_e2e_host_not_running_latin PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
endif()

# --- End to end: folder names outside Shift_JIS and long paths --------------
# The temporary folder and the host folder named with "é" and with an emoji,
# and a host folder deeper than 260 characters; each installs with the list
# byte for byte as before.
tovik_win32_e2e(temp_folder_accent temp_folder_emoji host_folder_accent host_folder_emoji
                host_folder_long)

# --- Signed installers, and what tovik-mkinstaller writes into the real one --
# win32_e2e_signed: the sample stamped and signed by the Linux tree's
# tovik-mkinstaller with a certificate of the test's own, then installed.
tovik_win32_e2e(signed)
# win32_signing: this tree's tovik-mkinstaller.exe signs through a stand-in
# signer of our own (Wine has no signtool) in both argument forms, found in
# PATH, in the Windows SDK's folders or named; refuses what signtool cannot
# take and leaves the older installer when the signer fails. One run of
# the script for every case.
add_executable(tovik-stand-in-signer support/win32/stand_in_signer.cc)
set_target_properties(tovik-stand-in-signer PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                       ${CMAKE_BINARY_DIR}/tests/support)
target_link_libraries(tovik-stand-in-signer PRIVATE shell32)
if(TARGET tovik-mkinstaller AND TARGET tovik-setup)
  add_test(NAME win32_signing
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/signing.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:tovik-stand-in-signer> ${PROJECT_SOURCE_DIR}/resources/sample)
  # The same in the prefix of code page 1252, where the Japanese names must
  # not pass through the ANSI code page on their way to the signer.
  add_test(NAME win32_signing_latin
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant latin ${CMAKE_BINARY_DIR}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/signing.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:tovik-stand-in-signer> ${PROJECT_SOURCE_DIR}/resources/sample)
  set_tests_properties(win32_signing win32_signing_latin PROPERTIES TIMEOUT 180
                       SKIP_RETURN_CODE 77 LABELS e2e RESOURCE_LOCK tovik_session_mutexes)
endif()
# win32_maker_real_stub: the Linux tree's test of a stamped installer as
# windres lists it (version resource, manifest kept), on this tree's
# tovik-setup.exe; a Linux program, run without Wine.
if(TARGET tovik-setup)
  add_test(NAME win32_maker_real_stub
           COMMAND ${TOVIK_HOST_TOOLS_DIR}/../tests/mkinstaller_tests --gtest_filter=*Windres*)
  set_tests_properties(win32_maker_real_stub PROPERTIES LABELS unit
                       ENVIRONMENT TOVIK_WINDOWS_STUB=${CMAKE_BINARY_DIR}/tools/tovik-setup.exe)
endif()

# --- The installer's integrity check, its build and its Windows habits --------
# The programs that carry an add-on's archive and descriptor carry their check
# value too (platform/win32/carried_resources.rc), or they get no resources.
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE platform/win32/carried_resources.rc)
endif()
if(TARGET gui_tests)
  target_sources(gui_tests PRIVATE platform/win32/carried_resources.rc)
endif()
if(TARGET tovik-setup-stub)
  # The bare installer builds reproducibly: a second build of it, compiled
  # apart, has the same bytes; and stamping that one with the sample under the
  # same name (the version resource holds it) gives the same installer as
  # tools/tovik-setup.exe.
  tovik_add_setup_stub(tovik-setup-stub-again tovik_installer_resources_again)
  set_target_properties(tovik-setup-stub-again PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                          ${CMAKE_BINARY_DIR}/tests/support)
  add_test(NAME win32_stub_reproducible
           COMMAND cmp $<TARGET_FILE:tovik-setup-stub> $<TARGET_FILE:tovik-setup-stub-again>)
  add_test(NAME win32_stamping_reproducible
           COMMAND bash -c [[
             out=$(mktemp -d) && trap 'rm -rf "$out"' EXIT &&
             cd "$1/resources/sample" &&
             "$2" "$3" --descriptor descriptor.xml --kind gadget --list-name dummy \
               --stub "$4" -o "$out/tovik-setup.exe" && cmp "$out/tovik-setup.exe" "$5"]]
                   - ${PROJECT_SOURCE_DIR} ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller
                   ${TOVIK_SAMPLE_PACK} $<TARGET_FILE:tovik-setup-stub-again>
                   ${CMAKE_BINARY_DIR}/tools/tovik-setup.exe)
  # Stamping adds the add-on and keeps what the stub carries: its strings,
  # dialogs, pictures, icon and manifest, listed by our PE reader.
  add_test(NAME win32_stamping_keeps_the_stubs_resources
           COMMAND bash -c [[
             kept() { "$1" "$2" | awk '$1 ~ /^(2|3|5|6|14|24)$/' | sort; }
             lost=$(comm -23 <(kept "$1" "$2") <(kept "$1" "$3")) &&
             [ -n "$(kept "$1" "$2")" ] && [ -z "$lost" ] || { echo "lost: $lost"; exit 1; }]]
                   - ${TOVIK_HOST_TOOLS_DIR}/../tests/support/tovik-pe-dump
                   $<TARGET_FILE:tovik-setup-stub> ${CMAKE_BINARY_DIR}/tools/tovik-setup.exe)
  set_tests_properties(win32_stub_reproducible win32_stamping_reproducible
                       win32_stamping_keeps_the_stubs_resources PROPERTIES TIMEOUT 60 LABELS unit)
endif()
tovik_win32_e2e(damaged_installer slash_silent slash_help read_only_file)

# win32_stub_size: the bare installer, the start of every Windows installer,
# stays below its ceiling (it is linked stripped) and stays one file: a stub
# that imported the compiler's runtime DLLs would be smaller and broken.
# The ceiling holds what the size flags of the Windows tree have reached;
# the goal, 400 KB, is scripts/bench's row "bare Windows installer size".
if(TARGET tovik-setup-stub)
  set(TOVIK_STUB_SIZE_CEILING 589824)
  add_test(NAME win32_stub_size
           COMMAND bash -c [[
             size=$(stat -c %s "$2") || exit 1
             echo "$2: $size bytes, ceiling $3"
             [ "$size" -le "$3" ] || { echo "the bare installer grew past its ceiling"; exit 1; }
             if "$1" -p "$2" | grep -i 'DLL Name: lib'; then
               echo "the bare installer imports a runtime DLL"; exit 1
             fi]]
                   - ${TOVIK_MINGW_PREFIX}-objdump $<TARGET_FILE:tovik-setup-stub>
                   ${TOVIK_STUB_SIZE_CEILING})
  set_tests_properties(win32_stub_size PROPERTIES TIMEOUT 60 LABELS unit)
endif()

# --- The download for authors ------------------------------------------------
# win32_authoring_zip: scripts/package-win's zip, made twice to the same bytes,
# unpacked into the prefix, and its README's cmd lines run from it: pack,
# check, make, and the installer into a host of the test's own (the
# registry's host value, which the end-to-end cases share); then the stamped
# Linux installer installs on Linux.
if(TARGET tovik-setup-stub AND TARGET tovik-pack AND TARGET tovik-mkinstaller)
  add_test(NAME win32_authoring_zip
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/authoring_zip.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/.. ${PROJECT_SOURCE_DIR})
  # The same on a Windows of code page 1252, as most authors have.
  add_test(NAME win32_authoring_zip_latin
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant latin ${CMAKE_BINARY_DIR}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/authoring_zip.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR}/.. ${PROJECT_SOURCE_DIR})
  set_tests_properties(win32_authoring_zip win32_authoring_zip_latin PROPERTIES TIMEOUT 300
                       SKIP_RETURN_CODE 77 RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
endif()

# --- The same bytes on both systems ------------------------------------------
# win32_same_bytes: one add-on folder stamped by the Linux tree's
# tovik-mkinstaller and by this tree's under Wine, for both bare installers,
# and again from a copy with other times and another listing order; every
# output compared with cmp; then the Windows-made installer installed under
# Wine (Japanese and latin prefixes) and the Linux-made one on Linux.
if(TARGET tovik-mkinstaller AND TARGET tovik-setup-stub AND TARGET tovik)
  add_test(NAME win32_same_bytes
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/same_bytes.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR})
  set_tests_properties(win32_same_bytes PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK tovik_session_mutexes LABELS e2e)
endif()

# --- The authors' tools as Windows programs ----------------------------------
# Each is one file: it imports only DLLs that every Windows has (no C++
# runtime, no libgcc, no winpthread beside it), and carries its manifest
# (24) and its version resource (16).
if(TARGET tovik-pack AND TARGET tovik-mkinstaller)
  add_test(NAME win32_tools_are_single_files
           COMMAND bash -c [[
             objdump=$1 pe_dump=$2; shift 2
             for tool; do
               imports=$("$objdump" -p "$tool" | sed -n 's/^\tDLL Name: //p' | tr A-Z a-z | sed 's/\.dll$//')
               [ -n "$imports" ] || { echo "$tool: no imports read"; exit 1; }
               for dll in $imports; do
                 case $dll in
                   kernel32|advapi32|user32|shell32|ole32|oleaut32|msvcrt|crypt32|bcrypt|ws2_32|\
                   version|gdi32|comctl32|shlwapi|userenv|secur32|rpcrt4|wintrust|ntdll) ;;
                   *) echo "$tool imports $dll.dll, which Windows does not carry"; exit 1 ;;
                 esac
               done
               kinds=$("$pe_dump" "$tool" | awk '{ print $1 }' | sort -u | tr '\n' ' ')
               [ "$kinds" = "16 24 " ] || { echo "$tool: resources $kinds, not 16 24"; exit 1; }
             done]]
                   - ${TOVIK_MINGW_PREFIX}-objdump ${TOVIK_HOST_TOOLS_DIR}/../tests/support/tovik-pe-dump
                   $<TARGET_FILE:tovik-pack> $<TARGET_FILE:tovik-mkinstaller>)
  set_tests_properties(win32_tools_are_single_files PROPERTIES TIMEOUT 60 LABELS unit)
endif()
# win32_authoring_tools: both tools under Wine as an author runs them (names
# in any language, long paths, another drive, \\?\, a share, refused names,
# statuses), in the Japanese prefix and in the latin one (code page 1252).
if(TARGET tovik-pack AND TARGET tovik-mkinstaller AND TARGET tovik-setup-stub)
  add_test(NAME win32_authoring_tools
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/authoring_tools.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR})
  add_test(NAME win32_authoring_tools_latin
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/wine-variant latin ${CMAKE_BINARY_DIR}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/authoring_tools.sh ${CMAKE_BINARY_DIR}
                   ${TOVIK_HOST_TOOLS_DIR})
  set_tests_properties(win32_authoring_tools win32_authoring_tools_latin PROPERTIES
                       TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS e2e
                       RESOURCE_LOCK tovik_session_mutexes)
  # The latin prefix's Wine server is started and ended by wine-variant, as
  # for the dialogs' tests there: never both at once.
  set_tests_properties(win32_authoring_tools_latin PROPERTIES RESOURCE_LOCK tovik_session_mutexes)
endif()
