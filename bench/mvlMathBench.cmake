# glm is header-only; the math benchmark only needs its include directory.
find_path(MVL_GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
target_include_directories(${MVL_BENCH_TARGET} SYSTEM PRIVATE "${MVL_GLM_INCLUDE_DIR}")
