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

# velto_platform_library(TARGET KIND SOURCES...): a library of the platform layer.
function(velto_platform_library target kind)
  add_library(${target} ${kind} ${ARGN})
  velto_include_root(${target} platform "${PROJECT_SOURCE_DIR}/src/platform")
endfunction()

# velto_program_library(TARGET SOURCES...): a library of the program, which sees src/.
function(velto_program_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()
