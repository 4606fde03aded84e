# The Python package's figures need the embedded interpreter and the package built beside.
find_package(Python3 COMPONENTS Interpreter Development.Embed)
if(Python3_FOUND)
    find_package(pybind11 CONFIG)
endif()
if(TARGET mvlcorePython AND TARGET pybind11::embed)
    target_link_libraries(${MVL_BENCH_TARGET} PRIVATE pybind11::embed)
    target_compile_definitions(${MVL_BENCH_TARGET} PRIVATE
        MVL_PYTHON_PACKAGE_DIR="${MVL_PYTHON_BUILD_DIR}"
        MVL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
    add_dependencies(${MVL_BENCH_TARGET} mvlcorePython)
else()
    target_compile_definitions(${MVL_BENCH_TARGET} PRIVATE MVL_BENCH_WITHOUT_PYTHON)
endif()
