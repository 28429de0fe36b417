# Libraries of the layers, and the rules that keep the layers apart.
#
# Sources include headers by their path from the project root ("xml/node.h").
# That root is never an include directory of its own: each library publishes
# only its own headers, as links in an include root of the build tree
# (include/<library>/<folder>/<header>), on its PUBLIC interface. A target sees
# the headers of the libraries it links, directly or through them, and no
# others, so a layer that includes a header of a library it does not link
# fails to compile.

# tovik_link_headers(ROOT HEADER...): makes ROOT/<path from the project root>
# a link to each HEADER (a copy where the file system has no links).
function(tovik_link_headers root)
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    set(link ${root}/${relative})
    if(NOT IS_SYMLINK ${link} AND NOT EXISTS ${link})
      get_filename_component(folder ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${header} ${link} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

# tovik_library(NAME [DEPS ...] [EXTRA_DIRS ...]): one static library from the
# .cc files of a layer's folder (and of its platform subfolder, if it has one),
# publishing the .h files there. DEPS are the libraries it uses; their headers
# become visible to it and to whatever links it.
function(tovik_library name)
  cmake_parse_arguments(arg "" "" "DEPS;EXTRA_DIRS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dir ${arg_EXTRA_DIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  set(source_globs)
  set(header_globs)
  foreach(dir ${dirs})
    list(APPEND source_globs ${dir}/*.cc)
    list(APPEND header_globs ${dir}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  tovik_link_headers(${root} ${headers})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${arg_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${arg_DEPS})
  endif()
endfunction()

# tovik_private_headers(TARGET FOLDER): lets TARGET include the headers below
# the project's FOLDER (tests/, bench/), which belong to no library.
function(tovik_private_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/private-${folder})
  if(NOT IS_SYMLINK ${root}/${folder} AND NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# tovik_check_layers(LEVEL...): the layers from the lowest up; a level may
# name several libraries that stand side by side, joined by "|". Stops the
# configuration when a library links one of its own level or above, or when
# a core layer (xml, package, store, app) links anything that is not one of
# our libraries: the system's libraries (X11, GTK, zlib)
# are linked privately by the platform layer and the views that wrap them.
function(tovik_check_layers)
  set(below)
  foreach(level ${ARGN})
    string(REPLACE "|" ";" libraries "${level}")
    foreach(library ${libraries})
      if(NOT TARGET ${library})
        continue()
      endif()
      get_target_property(type ${library} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${library} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(deps ${library} LINK_LIBRARIES)
      endif()
      if(NOT deps)
        set(deps)
      endif()
      foreach(dep ${deps})
        if(dep MATCHES "^tovik_")
          if(NOT dep IN_LIST below)
            message(FATAL_ERROR "${library} links ${dep}, which is not a layer below it")
          endif()
        elseif(library MATCHES "^tovik_(xml|package|store|app)$")
          message(FATAL_ERROR "${library} links ${dep}: a core layer links none of the "
                              "system's libraries; the platform layer wraps them")
        endif()
      endforeach()
    endforeach()
    list(APPEND below ${libraries})
  endforeach()
endfunction()

# tovik_position_independent(TARGET): compiles our static libraries that
# TARGET links, directly or through them, as position-independent code, so
# that they can go into a shared module. Their functions stay bound within the
# code they are linked into (-fno-semantic-interposition), so that the
# optimizer sees them as it does in a program.
function(tovik_position_independent target)
  get_target_property(deps ${target} LINK_LIBRARIES)
  if(NOT deps)
    return()
  endif()
  foreach(dep ${deps})
    if(NOT dep MATCHES "^tovik_" OR NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(type ${dep} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(done ${dep} POSITION_INDEPENDENT_CODE)
    if(done)
      continue()
    endif()
    set_target_properties(${dep} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${dep} PRIVATE -fno-semantic-interposition)
    tovik_position_independent(${dep})
  endforeach()
endfunction()
