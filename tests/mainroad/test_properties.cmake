# The main road's long runs are made once per program by the RoadRuns tests, the level run once by
# LevelRun.Shooter, and read by the tests below (see road_run.h): each reader needs the runs it
# reads made first, and CTest starts the makers itself when only readers are chosen (ctest -R).
# Names are matched without the parameter note that test discovery appends to them
# (`  # GetParam() = ...`).
foreach(name IN LISTS test_mainroad_TESTS)
    if(name MATCHES "^mainroad\\.Programs/RoadRuns\\.Logged/([a-z_]+)( |$)")
        set_tests_properties("${name}" PROPERTIES FIXTURES_SETUP "mainroad_${CMAKE_MATCH_1}_logged")
    elseif(name MATCHES "^mainroad\\.Programs/RoadRuns\\.GxSync/([a-z_]+)( |$)")
        set_tests_properties("${name}" PROPERTIES FIXTURES_SETUP "mainroad_${CMAKE_MATCH_1}_gxsync")
    elseif(name MATCHES "^mainroad\\.Programs/(MainRoad\\.FromPowerOn[A-Za-z]*|FirstRoom\\.[A-Za-z]+)/([a-z_]+)( |$)")
        set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED "mainroad_${CMAKE_MATCH_2}_logged")
    elseif(name MATCHES "^mainroad\\.Programs/MainRoad\\.FramesAreTheSame[A-Za-z]*/([a-z_]+)( |$)")
        set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED
            "mainroad_${CMAKE_MATCH_1}_logged;mainroad_${CMAKE_MATCH_1}_gxsync")
    elseif(name MATCHES "^mainroad\\.ShellTitle\\.")
        set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED mainroad_shooter_logged)
    elseif(name MATCHES "^mainroad\\.LevelRun\\.Shooter( |$)")
        set_tests_properties("${name}" PROPERTIES FIXTURES_SETUP mainroad_shooter_level)
    elseif(name MATCHES "^mainroad\\.(FogScene|LevelObjects|LevelView)\\.")
        set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED mainroad_shooter_level)
    endif()
endforeach()
# Level 1_1 end to end: many or long program runs each, several times slower in the sanitizer build.
# Every test here runs the game; CTest starts the costliest first, and without the record of an
# earlier run (a fresh clone) it goes by COST, so these start ahead of the thousands of short tests
# instead of trailing after them.
foreach(name IN LISTS test_mainroad_TESTS)
    if(name MATCHES "^mainroad\\.(Shards/LevelDoor|LevelGoldenFrames|Programs/SameRunTwice|LevelRun|BotMatch|Campaign|MatchRoad)\\.")
        set_tests_properties("${name}" PROPERTIES TIMEOUT 1800 COST 1000)
    elseif(name MATCHES "^mainroad\\.(LookAround|WalkToTheWall|CoopLevel|CoopWarp|CoopFall|CoopGame|SoundsOfTheFirstLevel|WayIn|Programs/RoadRuns|ArchiveDoor|CardOverwrite)\\.")
        set_tests_properties("${name}" PROPERTIES COST 500)
    else()
        set_tests_properties("${name}" PROPERTIES COST 100)
    endif()
endforeach()
