# Runs one script case through gsrun in a fresh folder and compares its output byte for byte
# with the case's .out file. A first line "% gsrun: ARGS" gives extra arguments (e.g. --debug);
# a line "% gsrun exits N" the exit status expected (default 0; 1 when the case raises errors).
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
file(STRINGS ${CASE} exits REGEX "^% gsrun exits [0-9]+" LIMIT_COUNT 1)
set(expected_rc 0)
if(exits MATCHES "^% gsrun exits ([0-9]+)")
  set(expected_rc ${CMAKE_MATCH_1})
endif()
if(NOT rc EQUAL expected_rc)
  file(READ ${WORK}/actual.txt actual)
  message(FATAL_ERROR "gsrun exited with ${rc}, expected ${expected_rc}; it printed:\n${actual}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/actual.txt ${dir}/${name}.out
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ ${WORK}/actual.txt actual)
  message(FATAL_ERROR "output differs from ${name}.out; it was:\n${actual}")
endif()
