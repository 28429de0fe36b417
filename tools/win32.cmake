# tovik-setup.exe: the installer with the sample add-on in its resources
# (resources/installer.rc); tovik-mkinstaller gives a copy of it any other
# add-on.
enable_language(RC)

set(tovik_resources_dir ${PROJECT_SOURCE_DIR}/resources)
set(tovik_installer_rc ${tovik_resources_dir}/installer.rc)
# The script names its files by their paths below resources/, and the pack
# archive by its name in the build tree's resources/, where the build makes
# it: both folders are on the resource compiler's include path.
get_filename_component(tovik_sample_pack_dir ${TOVIK_SAMPLE_PACK} DIRECTORY)
file(GLOB tovik_pictures CONFIGURE_DEPENDS ${tovik_resources_dir}/pictures/*.bmp
     ${tovik_resources_dir}/pictures/*.ico)
set_source_files_properties(
  ${tovik_installer_rc}
  PROPERTIES INCLUDE_DIRECTORIES "${tovik_resources_dir};${tovik_sample_pack_dir}"
             OBJECT_DEPENDS "${TOVIK_SAMPLE_PACK};${TOVIK_SAMPLE_DESCRIPTOR};${tovik_resources_dir}/resource_ids.h;${tovik_pictures}")

# The compiled script, an object library so that the dialogs' tests carry the
# same templates as the program.
add_library(tovik_installer_resources OBJECT ${tovik_installer_rc})
add_dependencies(tovik_installer_resources tovik_sample_pack)

# A window program (no console of its own: -mwindows), stripped, linked
# statically by the toolchain. Started from a console with its output
# redirected, --silent and --help still write to the handles it inherits.
add_executable(tovik-setup WIN32 tovik_setup.cc)
target_link_libraries(tovik-setup PRIVATE tovik_installer_resources tovik_ui_win32 tovik_ui_silent tovik_ui tovik_app
                      tovik_package tovik_platform tovik_setup_arguments)
target_compile_definitions(tovik-setup PRIVATE TOVIK_VERSION="${PROJECT_VERSION}")
target_link_options(tovik-setup PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
# The script also takes the application manifest in.
set_property(SOURCE ${tovik_installer_rc} APPEND PROPERTY OBJECT_DEPENDS
             ${tovik_resources_dir}/installer.manifest)
