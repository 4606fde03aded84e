# pugixml is a second reference parser for this benchmark only (rapidxml is header-only).
find_package(pugixml REQUIRED)
target_link_libraries(${MVL_BENCH_TARGET} PRIVATE pugixml::pugixml)
