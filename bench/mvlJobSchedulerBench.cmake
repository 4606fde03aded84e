# The scheduler benchmark compares against tbb::task_group running the same jobs.
find_package(TBB REQUIRED)
target_link_libraries(${MVL_BENCH_TARGET} PRIVATE TBB::tbb)
