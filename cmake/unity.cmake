# Unity batches: the .cpp files of one target compiled a few at a time in one translation unit, so
# that the headers they share are parsed once per batch instead of once per file.
#
# shooter_unity_sources(<out-var> <batch-name> <source>...)
#   Sets <out-var> to what the target compiles instead of <source>...: generated batch files of up
#   to SHOOTER_UNITY_BATCH sources each (in sorted order, so a new file moves few others), plus the
#   sources that compile alone. A batch file includes its sources by their path under the project
#   root (which every target has on its include path), never by absolute path, so that the same
#   commit built in another folder gives the same preprocessed text and hits the compiler cache.
#
# A source compiles alone when its path (relative to the project root) is in SHOOTER_OWN_UNITS;
# a folder's CMakeLists.txt adds to it before the target is made:
#   list(APPEND SHOOTER_OWN_UNITS source/x/generated_tables.cpp)  # why it cannot join a batch
# C sources always compile alone. With SHOOTER_UNITY off every source compiles alone.
#
# Every source of a batch shares one translation unit: file-local names (anonymous namespaces,
# static functions, `using namespace` at file scope) are seen by the files after it. Keep them
# apart by name: tests and fuzz targets wrap their file-local helpers in a namespace named after
# the file.

option(SHOOTER_UNITY "Compile each target's sources in unity batches" ON)
set(SHOOTER_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
set(SHOOTER_OWN_UNITS "")

function(shooter_unity_sources out name)
    set(sources ${ARGN})
    if(NOT SHOOTER_UNITY)
        set(${out} ${sources} PARENT_SCOPE)
        return()
    endif()
    set(alone "")
    set(batched "")
    foreach(src ${sources})
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
        if(abs MATCHES "\\.c$" OR rel IN_LIST SHOOTER_OWN_UNITS OR rel MATCHES "^\\.\\./")
            list(APPEND alone ${abs})
        else()
            list(APPEND batched ${rel})
        endif()
    endforeach()
    list(SORT batched)
    list(LENGTH batched count)
    set(result ${alone})
    set(dir ${CMAKE_BINARY_DIR}/unity/${name})
    set(index 0)
    set(kept "")
    while(count GREATER 0)
        set(text "// Generated: one unity batch of ${name}.\n")
        set(taken 0)
        while(taken LESS SHOOTER_UNITY_BATCH AND count GREATER 0)
            list(POP_FRONT batched rel)
            string(APPEND text "#include \"${rel}\"\n")
            math(EXPR taken "${taken} + 1")
            math(EXPR count "${count} - 1")
        endwhile()
        set(file ${dir}/batch_${index}.cpp)
        # Written only when it changes, so that a new configure run rebuilds nothing.
        set(old "")
        if(EXISTS ${file})
            file(READ ${file} old)
        endif()
        if(NOT old STREQUAL text)
            file(WRITE ${file} "${text}")
        endif()
        list(APPEND result ${file})
        list(APPEND kept batch_${index}.cpp)
        math(EXPR index "${index} + 1")
    endwhile()
    # Batches left from an earlier configure with more sources are removed.
    file(GLOB stale ${dir}/batch_*.cpp)
    foreach(file ${stale})
        get_filename_component(base ${file} NAME)
        if(NOT base IN_LIST kept)
            file(REMOVE ${file})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
