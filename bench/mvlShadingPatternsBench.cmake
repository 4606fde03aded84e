# The shading-pattern benchmark loads the RenderMan 20 pattern plug-ins and shades them through the
# plug-in tests' host; it needs the plug-ins built (MVL_BUILD_SHADERS).
if(TARGET mvlHslPatternRis_renderman20)
    target_sources(${MVL_BENCH_TARGET} PRIVATE
        "${PROJECT_SOURCE_DIR}/tests/shaders/renderman/mvlRixTestHost.cpp")
    target_include_directories(${MVL_BENCH_TARGET} PRIVATE
        "${PROJECT_SOURCE_DIR}/tests/shaders/renderman" "${PROJECT_SOURCE_DIR}/tests/shaders/common"
        "${PROJECT_SOURCE_DIR}/shaders/renderman" "${MVL_RENDERMAN_20_INTERFACE_DIR}")
    target_compile_definitions(${MVL_BENCH_TARGET} PRIVATE
        MVL_RIX_VERSION=20
        "MVL_RIX_HSL_PATH=\"$<TARGET_FILE:mvlHslPatternRis_renderman20>\""
        "MVL_RIX_SWITCH_PATH=\"$<TARGET_FILE:mvlSwitchPatternRis_renderman20>\"")
    target_link_libraries(${MVL_BENCH_TARGET} PRIVATE ${CMAKE_DL_LIBS})
    add_dependencies(${MVL_BENCH_TARGET} mvlHslPatternRis_renderman20 mvlSwitchPatternRis_renderman20)
else()
    target_compile_definitions(${MVL_BENCH_TARGET} PRIVATE MVL_SHADING_BENCH_WITHOUT_PLUGINS)
endif()
