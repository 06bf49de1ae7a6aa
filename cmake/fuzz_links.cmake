# Makes the link fuzz_<name> -> fuzz_targets in DIR for every name in NAMES (a ;-list; the fuzz
# program runs the target its own name chooses). A link that is already right is left alone.
# -DDIR=<folder of fuzz_targets> -DNAMES=<name;name;...>
foreach(name ${NAMES})
    set(link ${DIR}/fuzz_${name})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} points_to)
        if(points_to STREQUAL "fuzz_targets")
            continue()
        endif()
    endif()
    file(REMOVE ${link})
    file(CREATE_LINK fuzz_targets ${link} SYMBOLIC)
endforeach()
