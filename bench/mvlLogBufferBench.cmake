# The record-buffer benchmark compares against oneTBB's bounded queue (benchmark only).
find_package(TBB REQUIRED)
target_link_libraries(${MVL_BENCH_TARGET} PRIVATE TBB::tbb)
