# Fails when a file of FOLDER (a library's sources) includes a header of one of the folders
# in FORBIDDEN (their names joined by |): the libraries below the game must not reach up into
# it. ALLOWED (names relative to FOLDER, joined by |) lists the files that still do and are
# yet to be moved: the list only shrinks. Writes STAMP on success, so the build runs the check
# again only when a file changes.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files ${FOLDER}/*.cpp ${FOLDER}/*.h)
list(SORT files)
set(found "")
string(REPLACE "|" ";" allowed "${ALLOWED}")
foreach(file IN LISTS files)
  file(RELATIVE_PATH name ${FOLDER} ${file})
  if(name IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[\"<](${FORBIDDEN})/")
      string(APPEND found "\n  ${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${FOLDER} may not include ${FORBIDDEN}:${found}")
endif()
file(WRITE ${STAMP} "")
