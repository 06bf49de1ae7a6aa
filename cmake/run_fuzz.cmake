# Runs one fuzz target for a bounded time over the seed corpus it writes first.
# -DFUZZER=<program> -DDIR=<corpus dir> -DSECONDS=<n>, where <program> is fuzz_<name>: the link
# to the fuzz program under the name that chooses the target. SHOOTER_FUZZ_SECONDS in the
# environment, when set, takes the place of <n> (scripts/test scales it to the processors).
if(DEFINED ENV{SHOOTER_FUZZ_SECONDS})
    if(NOT "$ENV{SHOOTER_FUZZ_SECONDS}" MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "SHOOTER_FUZZ_SECONDS=$ENV{SHOOTER_FUZZ_SECONDS} is not a whole number of seconds from 1 up")
    endif()
    set(SECONDS $ENV{SHOOTER_FUZZ_SECONDS})
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
# A target that does not know the seed request would start fuzzing here without a time bound.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SHOOTER_FUZZ_WRITE_SEEDS=${DIR} ${FUZZER}
                TIMEOUT 120 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "seed writer failed: ${rc}")
endif()
file(GLOB seeds ${DIR}/*)
if(NOT seeds)
    message(FATAL_ERROR "the target wrote no seeds into ${DIR}")
endif()
# libFuzzer counts its time limit in whole seconds and stops at the first check past it, so a
# limit of N runs for about N + 1 seconds. (A limit of 0 would mean no limit at all.)
math(EXPR limit "${SECONDS} - 1")
if(limit LESS 1)
    set(limit 1)
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${limit} -timeout=10 -rss_limit_mb=4096
                        -print_final_stats=1 ${DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzz target failed: ${rc}")
endif()
