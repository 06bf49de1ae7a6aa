# Compiler and linker settings that only change how fast the build is, never what it builds.

# Line tables instead of complete debug information: a failing test's stack still shows files and
# lines, at a fraction of the compile and link time.
if(SHOOTER_DEBUG_INFO STREQUAL "lines")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(lines_flag -gline-tables-only)
    else()
        set(lines_flag -g1)
    endif()
    foreach(lang C CXX)
        foreach(config DEBUG RELWITHDEBINFO)
            string(REGEX REPLACE "(^| )-g[0-9]?( |$)" "\\1${lines_flag}\\2" flags "${CMAKE_${lang}_FLAGS_${config}}")
            set(CMAKE_${lang}_FLAGS_${config} "${flags}")
        endforeach()
    endforeach()
elseif(NOT SHOOTER_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "SHOOTER_DEBUG_INFO must be full or lines, not ${SHOOTER_DEBUG_INFO}")
endif()

# mold links the many test, benchmark and fuzz programs that each link the whole game several
# times faster than the system linker; without it the default linker serves.
find_program(SHOOTER_MOLD mold)
if(SHOOTER_MOLD)
    add_link_options(-fuse-ld=mold)
else()
    message(STATUS "mold not found: linking with the default linker")
endif()
