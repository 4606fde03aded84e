# Shared compile settings: warnings, sanitizers, hidden visibility and the floating-point rules
# for every project target.

# Floating-point results must have the same bits on every x86-64 processor and in every build
# type. Flags that let the compiler change the rounding of an expression (value-unsafe math) or
# that tie the code to the build machine are refused for the whole tree.
foreach(flags_variable IN ITEMS CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_C_FLAGS_DEBUG
        CMAKE_CXX_FLAGS_DEBUG CMAKE_C_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELEASE
        CMAKE_C_FLAGS_RELWITHDEBINFO CMAKE_CXX_FLAGS_RELWITHDEBINFO CMAKE_C_FLAGS_MINSIZEREL
        CMAKE_CXX_FLAGS_MINSIZEREL)
    if("${${flags_variable}}" MATCHES
       "(^| )(-ffast-math|-Ofast|-funsafe-math-optimizations|-fassociative-math|-freciprocal-math|-mrecip[^ ]*|-march=native|-mtune=native|-ffp-contract=(fast|on))( |$)")
        message(FATAL_ERROR "${flags_variable} holds '${CMAKE_MATCH_2}', which makes floating-point "
                            "results depend on the compiler's choices or on the build machine")
    endif()
endforeach()

# Compile options that keep every floating-point expression rounded as written: no fused
# multiply-add contraction (whatever the target instruction set or the compiler's default).
set(MVL_FLOAT_DETERMINISM_OPTIONS -ffp-contract=off)

# Applies the project's floating-point rules alone, for targets that take no other default.
function(mvl_target_float_determinism target)
    target_compile_options(${target} PRIVATE ${MVL_FLOAT_DETERMINISM_OPTIONS})
endfunction()

# Applies the project's warning, sanitizer, visibility and floating-point settings to one target.
function(mvl_target_defaults target)
    mvl_target_float_determinism(${target})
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
