// Visibility macro for the few symbols a shading plug-in library hands to its renderer.
#pragma once

/// Marks a plug-in entry point or table as exported; everything else in a plug-in stays hidden
/// (the plug-ins are built with hidden visibility and a linker export list).
#define MVL_SHADER_EXPORT __attribute__((visibility("default")))
