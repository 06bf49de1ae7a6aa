# Runs one benchmark program in smoke mode: every benchmark once, as briefly as it allows, so that a
# benchmark whose set-up fails (SkipWithError) or that crashes fails the test suite.
# -DBENCH=<benchmark program> -DOUT=<JSON output file>
set(ENV{SHOOTER_BENCH_SMOKE} 1)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${BENCH} --benchmark_min_time=0.000001 --benchmark_format=json
                        --benchmark_out=${OUT} --benchmark_out_format=json
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${BENCH} failed: ${rc}")
endif()
file(READ ${OUT} json)
string(REGEX MATCHALL "\"error_message\": \"[^\"]*\"" errors "${json}")
if(errors)
    message(FATAL_ERROR "${BENCH}: ${errors}")
endif()
