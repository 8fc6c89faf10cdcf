# Small helpers shared by the folder CMakeLists files.

# glimmer_sources(<var> <dir>...): every .cpp below the given folders.
function(glimmer_sources var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()
