# Runs at install time, when the final prefix is known (cmake --install
# --prefix, or the package's /usr): writes the desktop entry, whose Exec line
# names the launcher by its installed absolute path, and the gzipped manual
# page. Expects GLIMMER_PACKAGING_DIR, GLIMMER_README, GLIMMER_VERSION and
# GLIMMER_GZIP to be set by the install code that includes it.

set(glimmer_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# One argument of a desktop entry's Exec key: quoted, with the quoting rule's
# escapes (\" \` \$ \\) first, then the string type's escapes on top, and %
# doubled for the field-code rule.
function(glimmer_desktop_exec_argument out path)
  string(REPLACE "\\" "\\\\" arg "${path}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  set(arg "\"${arg}\"")
  string(REPLACE "%" "%%" arg "${arg}")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\n" "\\n" arg "${arg}")
  string(REPLACE "\t" "\\t" arg "${arg}")
  string(REPLACE "\r" "\\r" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

function(glimmer_installed file)
  message(STATUS "Installing: ${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${file}" PARENT_SCOPE)
endfunction()

# A directory made here gets the mode every installed directory has, whatever
# the umask; one that exists already is left as it is.
function(glimmer_make_directory dir)
  if(NOT EXISTS "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endif()
endfunction()

# The desktop entry.
glimmer_desktop_exec_argument(GLIMMER_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/bin/glimmerfen")
file(READ "${GLIMMER_PACKAGING_DIR}/glimmerfen.desktop.in" desktop)
string(CONFIGURE "${desktop}" desktop @ONLY)
set(desktop_file "${glimmer_root}/share/applications/glimmerfen.desktop")
glimmer_make_directory("${glimmer_root}/share/applications")
file(WRITE "${desktop_file}" "${desktop}")
file(CHMOD "${desktop_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
glimmer_installed("${desktop_file}")

# The manual page, from the README's command-line table.
set(man_file "${glimmer_root}/share/man/man1/glimmerfen.1")
glimmer_make_directory("${glimmer_root}/share/man")
glimmer_make_directory("${glimmer_root}/share/man/man1")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DREADME=${GLIMMER_README}" "-DTEMPLATE=${GLIMMER_PACKAGING_DIR}/glimmerfen.1.in"
          "-DOUTPUT=${man_file}" "-DGLIMMER_VERSION=${GLIMMER_VERSION}"
          "-DDATADIR=${CMAKE_INSTALL_PREFIX}/share/glimmerfen" -P "${GLIMMER_PACKAGING_DIR}/manpage.cmake"
  RESULT_VARIABLE man_result)
if(NOT man_result EQUAL 0)
  message(FATAL_ERROR "cannot write the manual page ${man_file}")
endif()
# -n leaves name and time out of the header: the same page gives the same bytes.
execute_process(COMMAND "${GLIMMER_GZIP}" -9nf "${man_file}" RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "cannot compress the manual page ${man_file}")
endif()
file(CHMOD "${man_file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
glimmer_installed("${man_file}.gz")
