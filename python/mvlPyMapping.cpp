// Python views of skeletons and converter mappings, and the Mapping object with its files.
#include "mvlPyMapping.h"

#include "mvlPyBindings.h"
#include "mvlPyConvert.h"
#include "mvlPyErrors.h"
#include "mvlPyFormat.h"
#include "mvlPyProgress.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <sstream>
#include <string>
#include <vector>

namespace mvl
{
namespace python
{

namespace
{

/// One bone as it is at the time the skeleton was read.
struct BoneView
{
    // Plain copies of the bone's values, so the view does not follow later changes to the
    // skeleton.
    std::string name;
    int index = -1;
    // Index of the father bone, or -1 when the bone has none.
    int father = -1;
    // The children's specific bone indices, in the order getChildren returns them.
    std::vector<int> children;
    // Local position and orientation are relative to the father. The position is read unscaled,
    // and so is the world position below.
    Vector3 position;
    Quaternion orientation;
    Vector3 worldPosition;
    Quaternion worldOrientation;
};

// A value copy of a whole skeleton, with its bones in the order getBones returns them.
struct SkeletonView
{
    std::string name;
    int root = -1;
    std::vector<BoneView> bones;
};

// Copies everything out of the skeleton at call time. A null skeleton yields an empty view with an
// empty name, root -1 and no bones, which is what a mapping without a skeleton shows.
SkeletonView snapshot(const HierarchicalSkeletonDescription* skeleton)
{
    SkeletonView view;
    if (skeleton == nullptr)
        return view;
    view.name = skeleton->getName().c_str();
    // A skeleton without a root bone reports -1 rather than failing.
    view.root =
        skeleton->getRootBone() != nullptr ? skeleton->getRootBone()->getSpecificBoneIndex() : -1;
    // Reserving the bone count avoids reallocations while one bone is appended per loop pass.
    view.bones.reserve(skeleton->getBoneCount());
    for (const HierarchicalBone* bone : skeleton->getBones())
    {
        BoneView& b = view.bones.emplace_back();
        // Copies the name by its length from its data, not up to a terminator.
        b.name.assign(bone->getName().data(), bone->getName().length());
        b.index = bone->getSpecificBoneIndex();
        b.father = bone->getFather() != nullptr ? bone->getFather()->getSpecificBoneIndex() : -1;
        for (const HierarchicalBone* child : bone->getChildren())
            b.children.push_back(child->getSpecificBoneIndex());
        b.position = bone->getLocalPosUnscaled();
        b.orientation = bone->getLocalOri();
        b.worldPosition = bone->getWorldPosUnscaled();
        b.worldOrientation = bone->getWorldOri();
    }
    return view;
}

// Returned by Mapping.check: the library's verdict and whatever it wrote to its message stream.
struct MappingCheck
{
    bool valid = false;
    std::string text;
};

/// The first of the four bytes of a binary mapping file: its version, or -1 when unreadable.
int peekBinaryMappingVersion(const std::filesystem::path& path)
{
    // Opened in binary mode so the four bytes are read exactly as stored.
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[4];
    // A file that cannot be opened, or is shorter than four bytes, gives -1. This is the same
    // value LoadFailure uses for "not read".
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return -1;
    // Assembles the bytes little-endian, so 06 00 00 00 gives 6. The cast to int32_t makes a set
    // top bit negative: FF FF FF FF gives -1, and other negative values land below -1, which
    // raiseLoadError reports as unsupported.
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

// Hands the mapping out as const so view functions cannot change it.
const GenericSpecificConverterMapping& read(const MappingHandle& h)
{
    return *h.mapping;
}

/// Refuses to change a character's mapping.
void requireEditable(const MappingHandle& h)
{
    // Only handles made by makeOwnedMapping are editable. Each entry point below that changes the
    // mapping calls this before touching it.
    if (!h.editable)
        throw py::value_error("a character's mapping cannot be changed; change its copy()");
}

// Wraps a read-only accessor so it runs on the mapping while the handle's mutex is held through
// LockedAccess. The accessor is copied into the returned lambda, and its result is built before
// the lock goes out of scope.
template <typename F> auto bindView(F&& f)
{
    return [f](const MappingHandle& h)
    {
        LockedAccess access(*h.mutex);
        return f(read(h));
    };
}

} // namespace

// The box owns the mutex and the mapping together. The handle keeps raw pointers into the box plus
// a shared owner, so every copy of the handle keeps both alive. The addresses are taken before the
// box is moved into owner; moving the shared pointer leaves the box itself where it is.
MappingHandle makeOwnedMapping()
{
    auto box = std::make_shared<MappingBox>();
    MappingHandle handle;
    handle.mutex = &box->mutex;
    handle.mapping = &box->mapping;
    handle.editable = true;
    handle.owner = std::move(box);
    return handle;
}

// Converts a snapshot, so the Python object stays as the skeleton was at this call.
py::object makeSkeletonView(const HierarchicalSkeletonDescription* skeleton)
{
    return py::cast(snapshot(skeleton));
}

void bindMapping(py::module_& m)
{
    // Bone and Skeleton wrap the snapshot structs, so none of their properties takes a mapping's
    // lock.
    py::class_<BoneView>(m, "Bone", "One bone of a skeleton, as it was when it was read.")
        .def_property_readonly("name", [](const BoneView& b) { return toPython(b.name); })
        .def_readonly("index", &BoneView::index, "The bone's index, its place in Skeleton.bones.")
        .def_readonly("father", &BoneView::father, "The father's index, or -1 for the root.")
        .def_property_readonly(
            "children", [](const BoneView& b) { return py::tuple(py::cast(b.children)); },
            "Indices of the children, in attachment order.")
        .def_property_readonly(
            "position", [](const BoneView& b) { return toPython(b.position); },
            "Rest position relative to the father (world position for the root), (x, y, z).")
        .def_property_readonly(
            "orientation", [](const BoneView& b) { return toPython(b.orientation); },
            "Rest orientation relative to the father, (x, y, z, w).")
        .def_property_readonly("world_position",
                               [](const BoneView& b) { return toPython(b.worldPosition); })
        .def_property_readonly("world_orientation",
                               [](const BoneView& b) { return toPython(b.worldOrientation); })
        .def("__repr__",
             [](const BoneView& b)
             {
                 // Shows the name through Python's repr, so its quoting and escapes match what
                 // Python prints.
                 return "Bone(name=" + py::repr(toPython(b.name)).cast<std::string>() +
                        ", index=" + std::to_string(b.index) +
                        ", father=" + std::to_string(b.father) + ")";
             });

    py::class_<SkeletonView>(m, "Skeleton",
                             "A skeleton description in its rest pose, as it was when read.")
        .def_property_readonly("name", [](const SkeletonView& s) { return toPython(s.name); })
        .def_readonly("root", &SkeletonView::root, "Index of the root bone, or -1.")
        .def_property_readonly(
            "bones", [](const SkeletonView& s) { return py::tuple(py::cast(s.bones)); },
            "tuple[Bone], bone i at position i.")
        .def(
            "find",
            [](const SkeletonView& s, const std::string& name)
            {
                // Linear search by exact name. It returns the bone's stored index, not its place
                // in the list, and -1 when no name matches.
                for (const BoneView& b : s.bones)
                    if (b.name == name)
                        return b.index;
                return -1;
            },
            py::arg("name"), "Index of the first bone of that name, or -1.")
        .def("__len__", [](const SkeletonView& s) { return s.bones.size(); })
        .def("__repr__",
             [](const SkeletonView& s)
             {
                 return "Skeleton(name=" + py::repr(toPython(s.name)).cast<std::string>() +
                        ", bones=" + std::to_string(s.bones.size()) + ")";
             });

    // Chain 0 is exposed as auxiliary and chain 1 as extension, each as a (first, last) pair of
    // bone indices. The type constants are class-level ints equal to what type returns, so p.type
    // == MappingPart.ARM compares plain integers.
    py::class_<GenericSpecificConverterBone>(
        m, "MappingPart",
        "A spine, limb or effector: its type, where it sits on the body and its two bone chains,\n"
        "each (first bone, last bone) by bone index, -1 for none.")
        .def_property_readonly(
            "type", [](const GenericSpecificConverterBone& p) { return int(p.getType()); },
            "OTHER_APPENDAGE, SPINE, ARM or LEG.")
        .def_property_readonly(
            "auxiliary", [](const GenericSpecificConverterBone& p)
            { return py::make_tuple(p.getFirstBoneOfChain(0), p.getLastBoneOfChain(0)); })
        .def_property_readonly(
            "extension", [](const GenericSpecificConverterBone& p)
            { return py::make_tuple(p.getFirstBoneOfChain(1), p.getLastBoneOfChain(1)); })
        .def_property_readonly(
            "coronal_location",
            [](const GenericSpecificConverterBone& p) { return int(p.getCoronalLocation()); },
            "0 front, 1 back, 2 centre, 3 unset.")
        .def_property_readonly(
            "transverse_location",
            [](const GenericSpecificConverterBone& p) { return int(p.getTransverseLocation()); },
            "0 upper, 1 lower, 2 middle, 3 unset.")
        .def_property_readonly(
            "sagittal_location",
            [](const GenericSpecificConverterBone& p) { return int(p.getSagittalLocation()); },
            "0 right, 1 centre, 2 left, 3 unset.")
        .def_property_readonly("auxiliary_ik_normal_plane",
                               [](const GenericSpecificConverterBone& p)
                               { return toPython(p.getIkNomalPlane(0)); })
        .def_property_readonly("extension_ik_normal_plane",
                               [](const GenericSpecificConverterBone& p)
                               { return toPython(p.getIkNomalPlane(1)); })
        .def_property_readonly_static("OTHER_APPENDAGE", [](py::object)
                                      { return int(SkeletonPartType::OtherAppendage); })
        .def_property_readonly_static("SPINE",
                                      [](py::object) { return int(SkeletonPartType::Spine); })
        .def_property_readonly_static("ARM", [](py::object) { return int(SkeletonPartType::Arm); })
        .def_property_readonly_static("LEG", [](py::object) { return int(SkeletonPartType::Leg); })
        .def("__repr__",
             [](const GenericSpecificConverterBone& p)
             {
                 // Prints both chains as index pairs, with -1 standing for a missing bone.
                 return "MappingPart(type=" + std::to_string(int(p.getType())) + ", auxiliary=(" +
                        std::to_string(p.getFirstBoneOfChain(0)) + ", " +
                        std::to_string(p.getLastBoneOfChain(0)) + "), extension=(" +
                        std::to_string(p.getFirstBoneOfChain(1)) + ", " +
                        std::to_string(p.getLastBoneOfChain(1)) + "))";
             });

    // __bool__ returns valid, so a check result can be tested directly in an if statement.
    py::class_<MappingCheck>(m, "MappingCheck",
                             "The result of Mapping.check(): true when the mapping is usable.")
        .def_readonly("valid", &MappingCheck::valid)
        .def_property_readonly(
            "text", [](const MappingCheck& c) { return toPython(c.text); },
            "The library's messages, empty for a valid mapping.")
        .def("__bool__", [](const MappingCheck& c) { return c.valid; })
        .def("__repr__",
             [](const MappingCheck& c)
             {
                 // The text is shown through Python's repr, so multi-line library messages stay on
                 // one line.
                 return std::string("MappingCheck(valid=") + (c.valid ? "True" : "False") +
                        ", text=" + py::repr(toPython(c.text)).cast<std::string>() + ")";
             });

    // Each Mapping wraps a MappingHandle. Its editable flag decides whether the changing methods
    // below are allowed.
    py::class_<MappingHandle>(
        m, "Mapping",
        "How a character's own skeleton maps onto the generic skeleton: pelvis, spines, limbs,\n"
        "effectors and their names, IK exclusions, axes. Either loaded from a mapping file\n"
        "(Mapping.load) or a character's own (Character.mapping, read-only).")
        .def_static(
            "load",
            [](const std::filesystem::path& path, const std::optional<std::string>& format,
               py::object progress)
            {
                // Created first in each entry point, so it lives until the function ends,
                // including when an exception leaves it.
                LogFlush flush;
                // Load sniffs the content because the file exists. A file whose first non-blank
                // byte, after an optional UTF-8 byte-order mark, is '<' is read as XML.
                bool xml = chooseXml(format, path, FormatRule::SniffContent);
                // Each load fills a fresh owned mapping, so a failed load leaves no half-read
                // mapping reachable from Python.
                MappingHandle handle = makeOwnedMapping();
                MvlString libraryPath = toLibraryPath(path);
                // The reporter wraps the Python callable. An exception it raises is kept and
                // rethrown after the load.
                PythonProgress reporter(std::move(progress), "load");
                // The load runs through runUnlocked on the new mapping's mutex. The lambda
                // captures by reference, so libraryPath and reporter must outlive the call, which
                // they do as locals.
                int code = runUnlocked(*handle.mutex,
                                       [&]
                                       {
                                           return xml ? handle.mapping->loadMappingXML(
                                                            libraryPath.c_str(), reporter.get())
                                                      : handle.mapping->loadMapping(
                                                            libraryPath.c_str(), reporter.get());
                                       });
                // Rethrowing first means an exception from the progress callable takes precedence
                // over any failure code.
                reporter.rethrow();
                if (code != 0)
                {
                    LoadFailure failure;
                    failure.code = code;
                    // Only binary files have their version peeked. An XML failure keeps version
                    // -1, so code 2 gets the message that names no version. For example, a binary
                    // file starting with 09 00 00 00 becomes UnsupportedVersionError.
                    if (code == 2 && !xml)
                        failure.version = peekBinaryMappingVersion(path);
                    raiseLoadError(FileKind::Mapping, path, failure);
                }
                return handle;
            },
            py::arg("path"), py::arg("format") = py::none(), py::kw_only(),
            py::arg("progress") = py::none(),
            "Loads a mapping file of any version 0 to 6. format: 'xml', 'binary' or None (XML\n"
            "when the file starts with '<'). progress: None, or a callable that receives the\n"
            "fraction done (a float rising from 0 to 1) while the file is read, parsed and\n"
            "converted. Raises FileAccessError, UnsupportedVersionError, DamagedFileError,\n"
            "MissingSkeletonError or InvalidSkeletonError, or what progress raised.")
        .def(
            "save",
            [](const MappingHandle& h, const std::filesystem::path& path,
               const std::optional<std::string>& format)
            {
                LogFlush flush;
                // Save chooses the form by extension because the target may not exist yet and
                // cannot be sniffed. "Out.XML" is written as XML and "out.mvl" as binary.
                bool xml = chooseXml(format, path, FormatRule::Extension);
                MvlString libraryPath = toLibraryPath(path);
                int code =
                    runUnlocked(*h.mutex,
                                [&]
                                {
                                    return xml ? h.mapping->saveMappingXML(libraryPath.c_str())
                                               : h.mapping->saveMapping(libraryPath.c_str());
                                });
                // Code 1 becomes FileAccessError; any other nonzero code becomes the base Error.
                if (code != 0)
                    raiseSaveError(FileKind::Mapping, path, code);
            },
            py::arg("path"), py::arg("format") = py::none(),
            "Writes the mapping in the current version. format: 'xml', 'binary' or None (XML\n"
            "for the extension .xml). Raises FileAccessError.")
        .def(
            "copy",
            [](const MappingHandle& h)
            {
                LogFlush flush;
                // The copy gets its own box, so it is editable even when the source is a
                // character's mapping.
                MappingHandle copy = makeOwnedMapping();
                bool copied = false;
                {
                    // Only the source is locked, and only inside this block. The new mapping is
                    // not yet reachable from Python, so it needs no lock.
                    LockedAccess access(*h.mutex);
                    copied = copy.mapping->copyFrom(*h.mapping);
                }
                // A failed copyFrom raises ValueError, and the partly filled copy is dropped
                // together with its handle.
                if (!copied)
                    throw py::value_error("the mapping could not be copied");
                return copy;
            },
            "A mapping of its own with the same content (a character's mapping can be saved\n"
            "or changed through its copy).")
        .def(
            "check",
            [](const MappingHandle& h)
            {
                LockedAccess access(*h.mutex);
                // The library writes its messages into this stream; a valid mapping leaves it
                // empty.
                std::ostringstream text;
                MappingCheck result;
                result.valid = h.mapping->checkSkeletonMapping(&text);
                result.text = text.str();
                return result;
            },
            "Checks that the mapping has a pelvis and that no chain starts or ends at it.")
        .def(
            "compute_automatic_mapping",
            [](const MappingHandle& h, float bendFactor, float straightAngle, py::object progress)
            {
                LogFlush flush;
                // This is refused before any other check, so a character's mapping raises
                // ValueError even when the arguments are also bad.
                requireEditable(h);
                // NaN or infinite arguments are refused before the library sees them.
                if (!std::isfinite(bendFactor) || !std::isfinite(straightAngle))
                    throw py::value_error("bend_factor and straight_angle must be finite");
                PythonProgress reporter(std::move(progress), "automatic mapping");
                bool done = runUnlocked(*h.mutex,
                                        [&] {
                                            return h.mapping->computeAutomaticMapping(
                                                bendFactor, straightAngle, reporter.get(true));
                                        });
                reporter.rethrow();
                // On failure, the message appends the reporter's failure text to the refusal.
                if (!done)
                    throw py::value_error("the automatic mapping failed: " + reporter.getFailure());
            },
            py::arg("bend_factor") = 0.5f, py::arg("straight_angle") = 0.17f, py::kw_only(),
            py::arg("progress") = py::none(),
            "Rebuilds the parts from the shape of the skeleton and the axes: limbs from its\n"
            "symmetric branches, their effectors, the pelvis, the spines, the other appendages,\n"
            "the names, the mirror sources and the IK exclusions. A limb bends where a bone turns\n"
            "more than the mean by the factor bend_factor; bones turning less than\n"
            "straight_angle (radians) count as straight. The result depends only on the\n"
            "skeleton and the arguments. The interpreter lock is released while it runs.\n"
            "progress: None, or a callable that receives the fraction done (a float rising\n"
            "from 0 to 1); it must not use this mapping. Raises ValueError, leaving the mapping\n"
            "unchanged, when the skeleton is missing or invalid or has no symmetric branches,\n"
            "and for a character's mapping (change its copy).")
        .def(
            "auto_configure_ragdoll",
            [](const MappingHandle& h, bool reset)
            {
                LogFlush flush;
                // Checked first, so a character's mapping is refused before the library runs.
                requireEditable(h);
                // Takes no progress callable. reset is passed straight through, and false keeps
                // the existing bone configurations.
                bool done =
                    runUnlocked(*h.mutex, [&] { return h.mapping->autoConfigureRagdoll(reset); });
                if (!done)
                    throw py::value_error(
                        "the ragdoll could not be configured: it needs a skeleton, a pelvis and "
                        "one bone configuration per bone (see the log)");
            },
            py::arg("reset") = true,
            "Derives the ragdoll from the parts. With reset, every bone configuration starts\n"
            "again from its default: rigid bodies on the limbs' extension chains (not on\n"
            "IK-excluded bones), on the spines' end bones and on the pelvis, then their sizes\n"
            "and joint limits. Without reset only the pelvis and the sizes are completed. The\n"
            "interpreter lock is released while it runs. Raises ValueError, changing nothing,\n"
            "without skeleton or pelvis, and for a character's mapping (change its copy).")
        .def_property_readonly(
            "rigid_bodies",
            bindView(
                [](const GenericSpecificConverterMapping& g)
                {
                    PODArray<int> bodies;
                    PODArray<int> ofBone;
                    // The call fills both arrays, but only the rigid bodies' bone indices are
                    // returned; ofBone is discarded.
                    GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(bodies,
                                                                                        ofBone, &g);
                    return toTuple(bodies);
                }),
            "Bone indices of the ragdoll's rigid bodies in their stable order: the pelvis, the\n"
            "spines, the limbs, the effectors, each chain from its first bone down.")
        .def_property_readonly(
            "editable", [](const MappingHandle& h) { return h.editable; },
            "False for a character's mapping.")
        .def_property_readonly("skeleton",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return snapshot(g.getSkeletonDescription()); }),
                               "The mapped skeleton, as it is now.")
        .def_property_readonly("pelvis",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return g.getPelvisBoneIndex(); }),
                               "Index of the pelvis bone, or -1.")
        .def_property_readonly("up_axis", bindView([](const GenericSpecificConverterMapping& g)
                                                   { return toPython(g.getUpAxis()); }))
        .def_property_readonly("front_axis", bindView([](const GenericSpecificConverterMapping& g)
                                                      { return toPython(g.getFrontAxis()); }))
        .def_property_readonly("spines", bindView([](const GenericSpecificConverterMapping& g)
                                                  { return toRecordTuple(g.getSpineBones()); }))
        .def_property_readonly("limbs", bindView([](const GenericSpecificConverterMapping& g)
                                                 { return toRecordTuple(g.getLimbBones()); }))
        .def_property_readonly("effectors",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return toRecordTuple(g.getEffectorBones()); }))
        .def_property_readonly("spine_names",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return toTuple(g.getSpineBoneNames()); }),
                               "Display names parallel to spines (the list may be shorter).")
        .def_property_readonly("limb_names", bindView([](const GenericSpecificConverterMapping& g)
                                                      { return toTuple(g.getLimbBoneNames()); }))
        .def_property_readonly("effector_names",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return toTuple(g.getEffectorBoneNames()); }))
        .def_property_readonly("ik_excluded_bones",
                               bindView([](const GenericSpecificConverterMapping& g)
                                        { return toTuple(g.getIkExcludedBones()); }),
                               "Bones inverse kinematics must not move.")
        .def("__repr__",
             [](const MappingHandle& h)
             {
                 // Holds the mapping's lock for the whole repr. A mapping without a skeleton shows
                 // bones=0.
                 LockedAccess access(*h.mutex);
                 const HierarchicalSkeletonDescription* s = h.mapping->getSkeletonDescription();
                 return "Mapping(bones=" + std::to_string(s != nullptr ? s->getBoneCount() : 0) +
                        ", limbs=" + std::to_string(h.mapping->getLimbBones().size()) + ")";
             });
}

} // namespace python
} // namespace mvl
