// The parts of the Python module, each binding one area of the library.
#pragma once

#include <pybind11/pybind11.h>

namespace mvl
{
namespace python
{

/// AssetUnit, AssetGroup, MeshAsset, GeometryAsset, ShaderAsset, ShaderAttribute, ShadingGroup,
/// WeightOverride, RenderingType.
void bindAssets(pybind11::module_& module);
/// Bone, Skeleton, MappingPart, MappingCheck, Mapping.
void bindMapping(pybind11::module_& module);
/// Character.
void bindCharacter(pybind11::module_& module);
/// Crowd and its results.
void bindCrowd(pybind11::module_& module);
/// memory_statistics.
void bindMemory(pybind11::module_& module);

} // namespace python
} // namespace mvl
