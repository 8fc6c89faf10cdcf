# Checks of the packed archive, run by CTest as `cmake -P` scripts.
#
#   -DMODE=unar         unar extracts data.dat with the password; every entry
#                       equals the generated file.
#   -DMODE=reproducible the generator and the writer run again from scratch
#                       into a fresh folder; the new data.dat equals the
#                       build's byte for byte.
#
# Variables: DATA_DAT, ENTRY_LIST, WORK_DIR, ASSETGEN, RAR, MTIME.

if(DEFINED ENV{GLIMMER_ARCHIVE_PASSWORD} AND NOT "$ENV{GLIMMER_ARCHIVE_PASSWORD}" STREQUAL "")
  set(password "$ENV{GLIMMER_ARCHIVE_PASSWORD}")
else()
  set(password "quenbirt")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(STRINGS ${ENTRY_LIST} entries)
list(LENGTH entries count)
if(count LESS 33)
  message(FATAL_ERROR "entry list ${ENTRY_LIST} names only ${count} entries")
endif()

if(MODE STREQUAL "unar")
  execute_process(COMMAND unar -q -f -D -p ${password} -o ${WORK_DIR} ${DATA_DAT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "unar failed (${rc}): ${out}")
  endif()
  foreach(path IN LISTS entries)
    get_filename_component(name ${path} NAME)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${path} ${WORK_DIR}/${name} RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
      message(FATAL_ERROR "unar's ${name} differs from the generated file")
    endif()
  endforeach()
  file(GLOB extracted ${WORK_DIR}/*)
  list(LENGTH extracted got)
  if(NOT got EQUAL count)
    message(FATAL_ERROR "unar extracted ${got} files, expected ${count}")
  endif()
elseif(MODE STREQUAL "reproducible")
  execute_process(COMMAND ${ASSETGEN} ${WORK_DIR}/entries ${WORK_DIR}/resources ${WORK_DIR}/entries.lst
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "generator failed (${rc})")
  endif()
  execute_process(COMMAND ${RAR} create --mtime ${MTIME} --list ${WORK_DIR}/entries.lst ${WORK_DIR}/data.dat
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "archive writer failed (${rc})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DATA_DAT} ${WORK_DIR}/data.dat RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "a second build of data.dat differs from the first")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
