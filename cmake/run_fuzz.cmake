# Runs one fuzz target for a bounded time over the seed corpus it writes first.
# -DFUZZER=<libFuzzer binary> -DDIR=<corpus dir> -DSECONDS=<n>
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env SHOOTER_FUZZ_WRITE_SEEDS=${DIR} ${FUZZER}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "seed writer failed: ${rc}")
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=4096
                        -print_final_stats=1 ${DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzz target failed: ${rc}")
endif()
