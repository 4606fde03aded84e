# Shared compile settings: warnings, sanitizers and hidden visibility for every project target.

# Applies the project's warning, sanitizer and visibility settings to one target.
function(mvl_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2)
    if(MVL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(MVL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${MVL_SANITIZE} -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=${MVL_SANITIZE})
    endif()
endfunction()

# Links every test of one directory into one GoogleTest executable registered with CTest.
# Under the thread sanitizer only the files named *ConcurrencyTest.cpp are built, since those
# are the tests that exercise shared state across threads.
function(mvl_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS" ${ARGN})
    set(sources ${ARG_SOURCES})
    if(MVL_SANITIZE MATCHES "thread")
        list(FILTER sources INCLUDE REGEX "ConcurrencyTest\\.cpp$")
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    mvl_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        MVL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data" ${ARG_DEFINITIONS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
