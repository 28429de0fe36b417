# The Windows installer. The bare program, tovik-setup-stub.exe, carries the
# texts, dialogs, pictures and icon of resources/installer.rc but no add-on;
# tools/tovik-setup.exe is made from it by the Linux tree's tovik-mkinstaller
# with the sample add-on, as authors make theirs, so that the add-on's check
# value has one writer.
enable_language(RC)

# tovik_add_setup_stub(NAME RESOURCES): the bare installer as the program NAME,
# with RESOURCES, an object library of its own compilation of the resource
# script. A window program (no console of its own: -mwindows), stripped,
# linked statically by the toolchain; started from a console with its output
# redirected, --silent and --help still write to the handles it inherits.
# Two builds of the same sources give the same bytes: the linker writes no
# time stamp, and nothing else of the build (paths, dates) reaches the
# stripped program.
function(tovik_add_setup_stub name resources)
  set(dir ${PROJECT_SOURCE_DIR}/resources)
  add_library(${resources} OBJECT ${dir}/installer.rc)
  # The script names its files by their paths below resources/.
  target_include_directories(${resources} PRIVATE ${dir})
  # The script takes in the pictures and any application manifest.
  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/pictures/*.bmp ${dir}/pictures/*.ico
       ${dir}/*.manifest)
  set_source_files_properties(
    ${dir}/installer.rc TARGET_DIRECTORY ${resources}
    PROPERTIES OBJECT_DEPENDS "${dir}/resource_ids.h;${dir}/installer_layout.h;${dir}/installer_texts.h;${inputs}")
  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/tools/tovik_setup.cc
                 ${PROJECT_SOURCE_DIR}/tools/terminate_message.cc)
  target_link_libraries(${name} PRIVATE ${resources} tovik_ui_win32 tovik_ui_silent tovik_ui
                        tovik_app tovik_package tovik_bundle tovik_platform tovik_setup_arguments)
  # The Windows habits of the command line: /?, /S and /SILENT.
  target_compile_definitions(${name} PRIVATE TOVIK_VERSION="${PROJECT_VERSION}"
                             TOVIK_SETUP_WINDOWS_HABITS)
  target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp $<$<NOT:$<CONFIG:Debug>>:-s>)
endfunction()

# The resources are an object library of their own so that the dialogs'
# tests carry the same templates as the program.
tovik_add_setup_stub(tovik-setup-stub tovik_installer_resources)

# tools/tovik-setup.exe: the stub with the sample gadget, made as the Linux
# tree makes its tovik-setup, from the packed sample (the same archive bytes
# as the Linux tree's) and its descriptor, with the texts of the resource
# script (tovik-mkinstaller's defaults for a gadget) and the stub's own
# pictures.
set(tovik_mkinstaller_tool ${TOVIK_HOST_TOOLS_DIR}/tovik-mkinstaller)
set(tovik_sample_dir ${PROJECT_SOURCE_DIR}/resources/sample)
set(tovik_setup_exe ${CMAKE_CURRENT_BINARY_DIR}/tovik-setup.exe)
add_custom_command(
  OUTPUT ${tovik_setup_exe}
  COMMAND ${tovik_mkinstaller_tool} ${TOVIK_SAMPLE_PACK}
          --descriptor descriptor.xml
          --kind gadget
          --list-name dummy
          --stub $<TARGET_FILE:tovik-setup-stub>
          -o ${tovik_setup_exe}
  WORKING_DIRECTORY ${tovik_sample_dir}
  DEPENDS ${tovik_mkinstaller_tool} tovik-setup-stub ${TOVIK_SAMPLE_PACK}
          ${tovik_sample_dir}/descriptor.xml
  COMMENT "Making tovik-setup.exe: the bare installer with the sample gadget"
  VERBATIM)
add_custom_target(tovik-setup ALL DEPENDS ${tovik_setup_exe})
add_dependencies(tovik-setup tovik_sample_pack)

# --- The authors' tools as Windows programs ---------------------------------
# tovik_windows_tool(TOOL DESCRIPTION): the console program TOOL with the
# tools' manifest and a version resource naming it, stripped, linked
# statically by the toolchain (one file, nothing beside it but the system's
# DLLs), without the linker's time stamp.
function(tovik_windows_tool tool description)
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/tools.rc)
  target_sources(${tool} PRIVATE ${script})
  set_source_files_properties(${script} TARGET_DIRECTORY ${tool} PROPERTIES
                              OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools.manifest)
  # windres hands its definitions to the preprocessor through a shell, which
  # splits a text with spaces: the texts come in a header of the tool's own.
  set(v ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${tool}-resources/tool_version.h)
  file(GENERATE OUTPUT ${header} CONTENT
"#define TOVIK_TOOL_NAME \"${tool}\"
#define TOVIK_TOOL_FILE \"${tool}.exe\"
#define TOVIK_TOOL_DESCRIPTION \"${description}\"
#define TOVIK_VERSION \"${PROJECT_VERSION}\"
#define TOVIK_VERSION_NUMBERS ${v}
")
  target_include_directories(${tool} PRIVATE
                             $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}/${tool}-resources>)
  target_link_options(${tool} PRIVATE -Wl,--no-insert-timestamp $<$<NOT:$<CONFIG:Debug>>:-s>)
endfunction()
tovik_windows_tool(tovik-pack "Makes, lists, checks and unpacks TOVIK pack archives")
tovik_windows_tool(tovik-mkinstaller "Makes an installer for a TOVIK add-on")
