// Read-only Python views of a character's asset records: each is a copy of the library's record,
// owned by Python, with the record's fields as properties.
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlMeshAsset.h"
#include "mvlCore/assetManagement/mvlRenderingType.h"
#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlPyBindings.h"
#include "mvlPyConvert.h"

#include <pybind11/operators.h>
#include <string>

namespace mvl
{
namespace python
{

namespace
{

// Returns the text as Python's repr shows it: the string goes through toPython and then py::repr,
// so quoting and escaping follow Python's rules. For example, abc gives 'abc', and a name holding
// a single quote, such as it's, comes back in double quotes as "it's".
std::string quoted(const MvlString& s)
{
    return py::repr(toPython(s)).cast<std::string>();
}

} // namespace

// Registers the record classes on m. None of them gets a constructor or a setter, so Python code
// can only read the objects that other bindings hand it. Every property is a read-only getter that
// turns one field into a Python value each time it is read.
void bindAssets(py::module_& m)
{
    // Equality uses AssetUnit's own operator==. The hash is built from the tuple (mesh index,
    // group index), so units with the same two indices hash alike and can serve as set members or
    // dict keys. For example, a mesh unit with mesh 3 hashes as the tuple (3, -1).
    py::class_<AssetUnit>(m, "AssetUnit",
                          "One child of an asset group, or one excluded unit: a nested group\n"
                          "(group >= 0, which wins) or a mesh asset (mesh >= 0); -1 is none.")
        .def_property_readonly(
            "mesh", [](const AssetUnit& u) { return u._meshAssetIdx; },
            "Index into Character.mesh_assets, or -1.")
        .def_property_readonly(
            "group", [](const AssetUnit& u) { return u._assetGroupIdx; },
            "Index into Character.asset_groups, or -1.")
        .def_property_readonly("is_group", &AssetUnit::isGroup)
        .def_property_readonly("is_mesh", &AssetUnit::isMesh)
        .def(py::self == py::self)
        .def("__hash__", [](const AssetUnit& u)
             { return py::hash(py::make_tuple(u._meshAssetIdx, u._assetGroupIdx)); })
        .def("__repr__",
             [](const AssetUnit& u)
             {
                 // The repr prints both raw indices, including -1, for example AssetUnit(mesh=3,
                 // group=-1). This keeps a unit with both indices set visible as such.
                 return "AssetUnit(mesh=" + std::to_string(u._meshAssetIdx) +
                        ", group=" + std::to_string(u._assetGroupIdx) + ")";
             });

    // The children, weights and excluded properties each return a tuple built from the group's
    // arrays at the moment they are read. Reading them never changes the group.
    py::class_<AssetGroup>(m, "AssetGroup",
                           "A group whose children are drawn by weight for each entity.")
        .def_property_readonly("name", [](const AssetGroup& g) { return toPython(g._name); })
        .def_property_readonly(
            "children", [](const AssetGroup& g) { return toRecordTuple(g._children); },
            "tuple[AssetUnit]")
        .def_property_readonly(
            "weights", [](const AssetGroup& g) { return toTuple(g._weights); },
            "One drawing weight per child (empty: every child is taken).")
        .def_property_readonly(
            "excluded", [](const AssetGroup& g) { return toRecordTuple(g._excludedAssets); },
            "Units excluded for an entity once this group is chosen for it.")
        .def("__repr__",
             [](const AssetGroup& g)
             {
                 // The repr gives only the number of children, not the children themselves. A
                 // group named hair with three children prints as AssetGroup(name='hair',
                 // children=3).
                 return "AssetGroup(name=" + quoted(g._name) +
                        ", children=" + std::to_string(g._children.size()) + ")";
             });

    // Both shading_groups and excluded hold positions in the character's other arrays, not the
    // records themselves. A caller indexes those arrays to reach the records.
    py::class_<MeshAsset>(m, "MeshAsset", "A mesh as the renderer procedural receives it.")
        .def_property_readonly("name", [](const MeshAsset& a) { return toPython(a._name); })
        .def_property_readonly(
            "shading_groups", [](const MeshAsset& a) { return toTuple(a._shadingGroups); },
            "Indices into Character.shading_groups.")
        .def_property_readonly(
            "excluded", [](const MeshAsset& a) { return toRecordTuple(a._excludedAssets); },
            "Units excluded for an entity once this mesh is chosen for it.")
        .def("__repr__",
             [](const MeshAsset& a) { return "MeshAsset(name=" + quoted(a._name) + ")"; });

    // A geometry record has no name field, so its filename is what both the property and the repr
    // identify it by.
    py::class_<GeometryAsset>(m, "GeometryAsset", "A geometry file and its bounding box.")
        .def_property_readonly("filename",
                               [](const GeometryAsset& a) { return toPython(a._filename); })
        .def_property_readonly(
            "half_extents", [](const GeometryAsset& a) { return toPython(a._halfExtents); },
            "Half size of the bounding box, (x, y, z).")
        .def("__repr__", [](const GeometryAsset& a)
             { return "GeometryAsset(filename=" + quoted(a._filename) + ")"; });

    py::class_<ShaderAsset>(m, "ShaderAsset", "A shader and its free-text category.")
        .def_property_readonly("name", [](const ShaderAsset& a) { return toPython(a._name); })
        .def_property_readonly("category",
                               [](const ShaderAsset& a) { return toPython(a._category); })
        .def("__repr__",
             [](const ShaderAsset& a) {
                 // Both fields go through quoted, so an empty category still shows as a pair of
                 // quotes. For example, ShaderAsset(name='skin', category='').
                 return "ShaderAsset(name=" + quoted(a._name) +
                        ", category=" + quoted(a._category) + ")";
             });

    // The type is exposed as a plain int through getTypeAsInt. The four constants are static
    // read-only properties that also return ints, so a test such as attr.type ==
    // ShaderAttribute.FLOAT compares int with int. Each constant's getter ignores the class object
    // pybind11 passes to it.
    py::class_<ShaderAttribute>(m, "ShaderAttribute",
                                "A per-entity shader value: its type, the range random values\n"
                                "are drawn from, a file name, or a simulation value's name.")
        .def_property_readonly("name",
                               [](const ShaderAttribute& a) { return toPython(a._attributeName); })
        .def_property_readonly(
            "type", &ShaderAttribute::getTypeAsInt,
            "INTEGER, FLOAT, FILE_NAME or VECTOR (other values are kept as read).")
        .def_property_readonly(
            "min_value", [](const ShaderAttribute& a) { return toPython(a._minValue); },
            "Text in the type's notation ('(x,y,z)' for vectors).")
        .def_property_readonly("max_value",
                               [](const ShaderAttribute& a) { return toPython(a._maxValue); })
        .def_property_readonly("file_name",
                               [](const ShaderAttribute& a) { return toPython(a._fileName); })
        .def_property_readonly("use_random_value",
                               [](const ShaderAttribute& a) { return a._useRandomValue; })
        .def_property_readonly(
            "pp_attr", [](const ShaderAttribute& a) { return toPython(a._ppAttr); },
            "Name of the per-entity simulation value that feeds it, when not random.")
        .def_property_readonly_static("INTEGER",
                                      [](py::object) { return int(ShaderAttribute::Integer); })
        .def_property_readonly_static("FLOAT",
                                      [](py::object) { return int(ShaderAttribute::Float); })
        .def_property_readonly_static("FILE_NAME",
                                      [](py::object) { return int(ShaderAttribute::FileName); })
        .def_property_readonly_static("VECTOR",
                                      [](py::object) { return int(ShaderAttribute::Vector); })
        .def("__repr__",
             [](const ShaderAttribute& a)
             {
                 // The repr prints the type as its integer rather than the constant's name. An
                 // integer that matches none of the four constants therefore still prints as its
                 // number.
                 return "ShaderAttribute(name=" + quoted(a._attributeName) +
                        ", type=" + std::to_string(a.getTypeAsInt()) + ")";
             });

    // A shading group holds only indices, in two separate tuples. One tuple points into the shader
    // assets and the other into the shader attributes.
    py::class_<ShadingGroup>(m, "ShadingGroup", "The shaders and shader attributes a mesh uses.")
        .def_property_readonly("name", [](const ShadingGroup& g) { return toPython(g._name); })
        .def_property_readonly(
            "shader_assets", [](const ShadingGroup& g) { return toTuple(g._shaderAssets); },
            "Indices into Character.shader_assets.")
        .def_property_readonly(
            "shader_attributes", [](const ShadingGroup& g) { return toTuple(g._shaderAttributes); },
            "Indices into Character.shader_attributes.")
        .def("__repr__",
             [](const ShadingGroup& g) { return "ShadingGroup(name=" + quoted(g._name) + ")"; });

    // The group field is an index into Character.asset_groups. weights is the tuple of replacement
    // values for that group, and the repr leaves it out.
    py::class_<WeightOverride>(m, "WeightOverride",
                               "Weights that replace those of one asset group.")
        .def_property_readonly(
            "group", [](const WeightOverride& o) { return o._groupIdx; },
            "Index into Character.asset_groups.")
        .def_property_readonly("weights",
                               [](const WeightOverride& o) { return toTuple(o._groupWeights); })
        .def("__repr__", [](const WeightOverride& o)
             { return "WeightOverride(group=" + std::to_string(o._groupIdx) + ")"; });

    // parent is an index into the same list of rendering types, with -1 ending the chain. To
    // gather every override that applies, a caller follows parent from type to type until it
    // reaches -1, collecting weight_overrides at each step.
    py::class_<RenderingType>(m, "RenderingType",
                              "A named variant of a character that overrides group weights.")
        .def_property_readonly("name", [](const RenderingType& t) { return toPython(t._name); })
        .def_property_readonly(
            "parent", [](const RenderingType& t) { return t._parentRenderingType; },
            "Index of the rendering type it inherits overrides from, or -1.")
        .def_property_readonly(
            "weight_overrides",
            [](const RenderingType& t) { return toRecordTuple(t._weightOverrides); },
            "Its own overrides (those of its parents are not listed).")
        .def("__repr__",
             [](const RenderingType& t)
             {
                 // A type with no parent prints as RenderingType(name='base', parent=-1). A type
                 // that inherits shows its parent's index in that field.
                 return "RenderingType(name=" + quoted(t._name) +
                        ", parent=" + std::to_string(t._parentRenderingType) + ")";
             });
}

} // namespace python
} // namespace mvl
