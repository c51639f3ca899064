# Runs a session of the terminal on the simulated network and writes its
# transcript: cmake -DPROGRAM=... -DADDRESS_FILE=... -DSESSION=<dir>/<name> -P regenerate.cmake
# (the sim_golden_update target passes these). Read the result before committing it.
set(work ${CMAKE_CURRENT_BINARY_DIR}/sim-golden-run)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${ADDRESS_FILE} DESTINATION ${work})
# A session may name its options in <name>.args, one line.
set(arguments)
if(EXISTS ${SESSION}.args)
    file(STRINGS ${SESSION}.args arguments)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
endif()
execute_process(COMMAND ${PROGRAM} ${arguments}
                WORKING_DIRECTORY ${work}
                INPUT_FILE ${SESSION}.in
                OUTPUT_FILE ${SESSION}.out
                RESULT_VARIABLE code)
file(REMOVE_RECURSE ${work})
if(NOT code EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with ${code} on ${SESSION}.in")
endif()
message(STATUS "wrote ${SESSION}.out")
