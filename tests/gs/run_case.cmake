# Runs one script case through gsrun in a fresh folder and compares its output byte for byte
# with the case's .out file. A first line "% gsrun: ARGS" gives extra arguments (e.g. --debug).
get_filename_component(dir ${CASE} DIRECTORY)
get_filename_component(name ${CASE} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB inputs ${dir}/${name}.*)
foreach(input ${inputs})
  file(COPY ${input} DESTINATION ${WORK})
endforeach()
file(STRINGS ${CASE} first LIMIT_COUNT 1)
set(args "")
if(first MATCHES "^% gsrun: (.*)$")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
execute_process(COMMAND ${GSRUN} ${args} ${name}.gs
                WORKING_DIRECTORY ${WORK}
                OUTPUT_FILE ${WORK}/actual.txt
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gsrun exited with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/actual.txt ${dir}/${name}.out
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ ${WORK}/actual.txt actual)
  message(FATAL_ERROR "output differs from ${name}.out; it was:\n${actual}")
endif()
