# The plain forms of the repartition, the baseline of this benchmark, live with the tests.
target_include_directories(${MVL_BENCH_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/tests/mvlCore/assetManagement")
