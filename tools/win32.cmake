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
  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/tools/tovik_setup.cc)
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
