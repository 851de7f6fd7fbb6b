# The layers, as the compiler sees them. A library's users include its headers under one
# name ("platform/...", "assets/..."), through a folder in the build tree that holds a
# single link of that name to the library's sources. A platform target therefore finds
# no program header ("contexto/...", "shell/...", "vigia/..."): only the program's own
# targets put src/ itself on their include path. Toolkit headers (GTK, GLib, WebKit) are
# linked PRIVATE to the gtk backend and reach no other target.

# velto_include_root(TARGET NAME DIR): TARGET and its users include DIR as "NAME/...".
function(velto_include_root target name dir)
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  if(NOT IS_SYMLINK "${root}/${name}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${dir}" "${root}/${name}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# velto_require_listed(TARGET SOURCES...): every .cpp of the calling folder is one of
# SOURCES, so that a file added to the folder and not to its target fails the configure
# instead of being left out of the build unnoticed.
function(velto_require_listed target)
  file(GLOB present RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file ${present})
    if(NOT file IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is not among the sources of ${target}")
    endif()
  endforeach()
endfunction()

# velto_platform_library(TARGET KIND SOURCES...): a library of the platform layer.
function(velto_platform_library target kind)
  velto_require_listed(${target} ${ARGN})
  add_library(${target} ${kind} ${ARGN})
  velto_include_root(${target} platform "${PROJECT_SOURCE_DIR}/src/platform")
endfunction()

# velto_program_library(TARGET SOURCES...): a library of the program, which sees src/.
function(velto_program_library target)
  velto_require_listed(${target} ${ARGN})
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()
