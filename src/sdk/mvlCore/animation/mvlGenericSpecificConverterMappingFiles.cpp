// GenericSpecificConverterMapping files: the binary and XML savers and loaders, with the checks
// and repairs every load ends with (the rule is in the class comment of the header).
#include "mvlCore/animation/mvlBoneReadScope.h"
#include "mvlCore/animation/mvlFileProgressPrivate.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/utils/mvlFileDir.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>
#include <utility>

namespace mvl
{

// ---- saving ----

namespace
{

/// The code of a save or load, after its progress was ended by it.
int endMappingFile(FileProgress& progress, int code)
{
    // The codes are 0 success, 1 not opened, 2 not read, 3 no skeleton, and anything else refused
    // (4 from the checks). The code is returned unchanged, so every caller can end with `return
    // endMappingFile(...)`.
    if (code == 0)
    {
        progress.succeed();
        return code;
    }
    switch (code)
    {
    case 1:
        progress.fail("the file could not be opened");
        break;
    case 2:
        progress.fail("the file could not be read");
        break;
    case 3:
        progress.fail("the mapping holds no skeleton");
        break;
    default:
        progress.fail("the mapping was refused");
        break;
    }
    return code;
}

// A save never converts, so its Convert phase is marked complete as soon as the phases start.
void startSave(FileProgress& progress)
{
    SavePhases::start(progress);
    progress.complete(SavePhases::Convert); // always the current version
}

} // namespace

// Even when the file cannot be opened, a progress is started and ended, so a listener sees the
// failure as code 1. The file is truncated before writing.
int GenericSpecificConverterMapping::saveMapping(const char* path, Progress* progress) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        FileProgress phases(progress);
        startSave(phases);
        return endMappingFile(phases, 1);
    }
    return saveMapping(out, progress);
}

int GenericSpecificConverterMapping::saveMapping(std::ofstream& out, Progress* progress) const
{
    return saveMapping(static_cast<std::ostream&>(out), progress);
}

// The binary format is a 4-byte int32 version in host byte order, followed by the serialized
// object. The result is 0, or 1 when the stream is not good after the flush.
int GenericSpecificConverterMapping::saveMapping(std::ostream& out, Progress* progress) const
{
    FileProgress phases(progress);
    startSave(phases);
    // Copied into an int32_t so that exactly four bytes are written whatever type the constant
    // has.
    const int32_t version = _currentVersionNumber;
    out.write(reinterpret_cast<const char*>(&version), sizeof(version));
    BinaryStream stream;
    stream.writeObject(*this);
    phases.complete(SavePhases::Pack);
    writeBytes(stream._stream, out, phases.phase(SavePhases::Write));
    out.flush();
    return endMappingFile(phases, out.good() ? 0 : 1);
}

// The root element is named "mvmpContainer". The return value of exportTo is passed on directly as
// the result code.
int GenericSpecificConverterMapping::saveMappingXML(const char* path, Progress* progress) const
{
    FileProgress phases(progress);
    startSave(phases);
    XMLStream stream;
    stream._root.setName("mvmpContainer");
    saveMappingXMLStream(stream, stream._root);
    phases.complete(SavePhases::Pack);
    return endMappingFile(phases, stream.exportTo(path));
}

void GenericSpecificConverterMapping::saveMappingXMLStream(XMLStream& stream, DataItem& item) const
{
    // The version is an attribute of the container item. loadMappingElement reads it back and
    // treats a missing attribute as 0.
    item.addAttribute("Version", _currentVersionNumber);
    stream.pack(item, *this);
}

// ---- loading ----

namespace
{

// Accepts 0 through the current version. The sentinel -1 that loadMapping uses for an unreadable
// header is rejected here.
bool versionSupported(int version)
{
    if (version >= 0 && version <= GenericSpecificConverterMapping::_currentVersionNumber)
        return true;
    MVL_LOG_ERROR("The mapping file version "
                  << version << " is not supported (0 to "
                  << GenericSpecificConverterMapping::_currentVersionNumber << ").");
    return false;
}

/// Frees the bones the read made that no bone list holds: first those still linked (the links
/// cleared), then those nothing refers to any more. Their number.
size_t releaseStrayBones(HierarchicalSkeletonDescription* skeleton)
{
    static const Array<HierarchicalBone*> none;
    size_t released = skeleton != nullptr ? skeleton->releaseStrayBones() : 0;
    if (BoneReadScope* made = BoneReadScope::current())
        released += made->deleteUnlisted(skeleton != nullptr ? skeleton->getBones() : none);
    return released;
}

// The legacy counterpart compares the recorded bones with the old skeleton's _bones array.
size_t releaseStrayBones(LegacyMappingFields& old)
{
    static const Array<HierarchicalBoneV0*> none;
    size_t released = old.releaseStrayBones();
    if (BoneReadScope* made = BoneReadScope::current())
        released += made->deleteUnlisted(
            old._skeletonDescription != nullptr ? old._skeletonDescription->_bones : none);
    return released;
}

size_t releaseStrayBones(GenericSpecificConverterMappingV5& old)
{
    return releaseStrayBones(old._skeletonDescription);
}

// True when bones had to be released, which the callers turn into the refusal code 4.
bool reportStrayBones(size_t count)
{
    if (count == 0)
        return false;
    MVL_LOG_ERROR("The mapping links " << count
                                       << " bones that are not in the bone list of its skeleton "
                                          "description.");
    return true;
}

} // namespace

namespace
{

/// The bytes left in `in` from its position, or 0 when it cannot seek.
size_t remainingBytes(std::istream& in)
{
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1) || !in.seekg(0, std::ios::end))
    {
        in.clear();
        return 0;
    }
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end != std::streampos(-1) && end > here ? static_cast<size_t>(end - here) : 0;
}

} // namespace

// A null path or a missing file gives code 1 without calling finish(), so the mapping keeps its
// previous content.
int GenericSpecificConverterMapping::loadMapping(const char* path, Progress* progress)
{
    std::ifstream in;
    if (path != nullptr && FileDir::exist(path))
        in.open(path, std::ios::binary);
    if (!in.is_open())
    {
        FileProgress phases(progress);
        LoadPhases::start(phases);
        return endMappingFile(phases, 1);
    }
    return loadMapping(in, progress);
}

int GenericSpecificConverterMapping::loadMapping(std::ifstream& in, Progress* progress)
{
    return loadMapping(static_cast<std::istream&>(in), progress);
}

// The order is: clear the mapping, read and check the version, read the rest into a BinaryStream,
// then dispatch on the version. After that the stream is repositioned, and only a successful
// conversion is validated.
int GenericSpecificConverterMapping::loadMapping(std::istream& in, Progress* progress)
{
    FileProgress phases(progress);
    LoadPhases::start(phases);
    finish();
    const std::streampos start = in.tellg();
    // The -1 sentinel makes a short header read fail versionSupported instead of using an
    // undefined value.
    int32_t version = -1;
    if (!in.read(reinterpret_cast<char*>(&version), sizeof(version)))
        version = -1;
    if (!versionSupported(version))
        return endMappingFile(phases, 2);
    BinaryStream stream;
    // The scope lives for the whole read, so releaseStrayBones can reach the bones made during it
    // through BoneReadScope::current().
    BoneReadScope madeBones;
    if (!readBytes(in, stream._stream, remainingBytes(in), phases.phase(LoadPhases::Read)))
    {
        MVL_LOG_ERROR("The mapping file could not be read.");
        return endMappingFile(phases, 2);
    }
    int code = readVersionObject(stream, version, phases);
    if (code == 2)
    {
        // After an unreadable conversion, stray bones are freed without being reported, and the
        // result stays code 2.
        releaseStrayBones(_skeletonDescription);
        return endMappingFile(phases, 2);
    }
    // Just past the mapping's data, for a caller that reads on.
    in.clear();
    if (start != std::streampos(-1))
        in.seekg(start + std::streamoff(sizeof(version)) + std::streamoff(stream._stream.tellg()));
    // Codes 3 and 4 from the conversion skip validation and are returned as they are.
    if (code == 0)
        code = validateAfterRead(version);
    if (code == 0)
        phases.complete(LoadPhases::Finish);
    return endMappingFile(phases, code);
}

// A missing file gives 1 before finish() is called. An import failure gives 2 after the mapping
// was cleared.
int GenericSpecificConverterMapping::loadMappingXML(const char* path, Progress* progress)
{
    FileProgress phases(progress);
    LoadPhases::start(phases);
    if (path == nullptr || !FileDir::exist(path))
        return endMappingFile(phases, 1);
    finish();
    XMLStream stream;
    if (!stream.importFrom(path))
        return endMappingFile(phases, 2);
    phases.complete(LoadPhases::Read);
    return endMappingFile(phases, loadMappingElement(stream, stream._root, phases));
}

// The null-progress FileProgress lets the shared element loader report phases without a listener.
int GenericSpecificConverterMapping::loadMappingXMLStream(XMLStream& stream, DataItem& container)
{
    FileProgress none(nullptr);
    return loadMappingElement(stream, container, none);
}

int GenericSpecificConverterMapping::loadMappingElement(XMLStream& stream, DataItem& container,
                                                        FileProgress& progress)
{
    finish();
    // An empty container is refused with code 2 before any reading starts.
    if (container.getChildrenCount() == 0)
    {
        MVL_LOG_ERROR("The mapping document holds no mapping.");
        return 2;
    }
    // A container without a Version attribute is read as version 0.
    const int version = container.getAttribute<int>("Version", 0);
    if (!versionSupported(version))
        return 2;
    BoneReadScope madeBones;
    int code = readVersionElement(stream, container, version, progress);
    if (code == 2)
        releaseStrayBones(_skeletonDescription);
    if (code == 0)
        code = validateAfterRead(version);
    if (code == 0)
        progress.complete(LoadPhases::Finish);
    return code;
}

// ---- after every load ----

int GenericSpecificConverterMapping::validateAfterRead(int version)
{
    const bool strays = reportStrayBones(releaseStrayBones(_skeletonDescription));
    if (_skeletonDescription == nullptr)
    {
        MVL_LOG_ERROR("The mapping holds no skeleton description.");
        return 3;
    }
    if (strays)
        return 4;
    if (!_skeletonDescription->isSkeletonDescriptionValid(true))
        return 4;
    // Sorting comes before checkBoneReferences because the part references are bone indices, which
    // the sorted list must match by position.
    if (_skeletonDescription->sortBonesByIndex())
        MVL_LOG_WARNING("The bones of the skeleton description were not stored in index order; "
                        "they were put in order.");
    if (!checkBoneReferences())
        return 4;
    // Measured before repairArrayLengths, which makes the sizes equal. For example, a version 0
    // file with 0 configurations for 20 bones gives true. The repair then adds 20 default
    // configurations, and the ragdoll fills them.
    const bool ragdollNeeded =
        version == 0 && _boneConfigurations.size() != _skeletonDescription->getBoneCount();
    repairArrayLengths(version);
    if (ragdollNeeded)
        configureRagdollAfterVersion0Load();
    // Done last, once the bone list is in index order.
    _skeletonDescription->initSortedBones();
    return 0;
}

// Every bad reference is logged rather than stopping at the first, and the result is false if any
// was found.
bool GenericSpecificConverterMapping::checkBoneReferences() const
{
    const int n = static_cast<int>(_skeletonDescription->getBoneCount());
    bool valid = true;
    // -1 is allowed as "no bone". With n = 10, the values -1 and 9 pass, while -2 and 10 are
    // outside.
    auto outside = [n](int index) { return index < -1 || index >= n; };
    if (outside(_pelvisBoneIndex))
    {
        MVL_LOG_ERROR("The pelvis bone index " << _pelvisBoneIndex
                                               << " is not in the skeleton description (" << n
                                               << " bones).");
        valid = false;
    }
    const struct
    {
        const char* kind;
        const Array<GenericSpecificConverterBone>* parts;
    } lists[] = {{"spine", &_spineBones}, {"limb", &_limbBones}, {"effector", &_effectorBones}};
    for (const auto& list : lists)
    {
        for (size_t k = 0; k < list.parts->size(); ++k)
        {
            const GenericSpecificConverterBone& part = (*list.parts)[k];
            // Both chains of each part are checked, with the first and last bone of each.
            for (unsigned int chain = 0; chain < 2; ++chain)
            {
                for (int end : {part.getFirstBoneOfChain(chain), part.getLastBoneOfChain(chain)})
                {
                    if (!outside(end))
                        continue;
                    MVL_LOG_ERROR("The " << list.kind << " " << k << " refers to the bone index "
                                         << end << ", which is not in the skeleton description ("
                                         << n << " bones).");
                    valid = false;
                }
            }
        }
    }
    for (int bone : _ikExcludedBones)
    {
        if (!outside(bone))
            continue;
        MVL_LOG_ERROR("The IK-excluded bone index "
                      << bone << " is not in the skeleton description (" << n << " bones).");
        valid = false;
    }
    return valid;
}

namespace
{

/// Pads a plain array with `fill` or cuts it to `size`; true when its length changed.
template <typename T> bool fitLength(PODArray<T>& array, size_t size, T fill)
{
    const size_t old = array.size();
    if (old == size)
        return false;
    array.resize(size);
    if (size > old)
        std::fill(array.begin() + old, array.end(), fill);
    return true;
}

// Added elements are whatever resize constructs by default, since no fill is given.
template <typename T> bool fitLength(Array<T>& array, size_t size)
{
    if (array.size() == size)
        return false;
    array.resize(size);
    return true;
}

void warnLength(const char* what, size_t old, size_t expected, const char* unit)
{
    MVL_LOG_WARNING("The mapping had " << old << " " << what << " for " << expected << " " << unit
                                       << "; the list was fitted to the " << unit << ".");
}

} // namespace

// Per-bone arrays are fitted to the bone count, and per-limb arrays to the limb count. Mirror
// sources outside their range are reset to -1. The scale modes are fitted without a warning. The
// cache permissions are only ever cut, never padded.
void GenericSpecificConverterMapping::repairArrayLengths(int version)
{
    const size_t bones = _skeletonDescription->getBoneCount();
    const size_t limbs = _limbBones.size();
    const int effectors = static_cast<int>(_effectorBones.size());

    // Version 0 files are expected to need the configurations (and with them the squash-and-
    // stretch weights, one per configuration) and the ground heights made here.
    size_t old = _boneConfigurations.size();
    // Version 0 files are fitted silently; other versions log a warning whenever the length
    // changed.
    if (fitLength(_boneConfigurations, bones) && version != 0)
        warnLength("bone configurations", old, bones, "bones");
    old = _squashStretchWeightsArray.size();
    if (fitLength(_squashStretchWeightsArray, bones, 1.0f) && version != 0)
        warnLength("squash-and-stretch weights", old, bones, "bones");
    fitLength(_bonesSnsScaleModes, bones, 0);
    old = _cacheAllowed.size();
    // A shorter permission list is left as it is; only surplus entries are dropped.
    if (old > bones)
    {
        _cacheAllowed.resize(bones);
        warnLength("cache permissions", old, bones, "bones");
    }

    old = _channelMirrorSources.size();
    // Padding uses -1, the same value the loop below uses to clear an invalid source.
    if (fitLength(_channelMirrorSources, limbs, -1))
        warnLength("channel mirror sources", old, limbs, "limbs");
    for (int& source : _channelMirrorSources)
    {
        if (source < -1 || source >= static_cast<int>(limbs))
        {
            MVL_LOG_WARNING("The channel mirror source " << source
                                                         << " is not a limb; it was cleared.");
            source = -1;
        }
    }
    old = _effectorMirrorSources.size();
    // These lists are also fitted to the number of limbs, while each source inside is checked
    // against the effector count.
    if (fitLength(_effectorMirrorSources, limbs))
        warnLength("effector mirror sources", old, limbs, "limbs");
    for (EffectorMirrorSource& sources : _effectorMirrorSources)
    {
        for (size_t k = 0; k < sources.getSources().size(); ++k)
        {
            const int source = sources.getSources()[k];
            if (source >= -1 && source < effectors)
                continue;
            MVL_LOG_WARNING("The effector mirror source "
                            << source << " is not an effector; it was cleared.");
            sources.setSourceIdx(k, -1);
        }
    }
    old = _groundHeightArray.size();
    // No warning only for a version 0 file that had no ground heights at all. For example, a
    // version 0 file with 2 heights for 4 limbs still warns.
    if (fitLength(_groundHeightArray, limbs, 0.0f) && !(version == 0 && old == 0))
        warnLength("ground heights", old, limbs, "limbs");
}

namespace
{

/// Reads an old version's object with `read`, then converts it: 0, 2 unreadable, 3 no skeleton,
/// 4 not convertible.
template <typename Old, typename Read>
int readAndConvert(GenericSpecificConverterMapping& mapping, Read read,
                   bool (GenericSpecificConverterMapping::*convert)(Old&), FileProgress& progress)
{
    Old old;
    const bool readable = read(old);
    // Bones a damaged file links but no list holds are freed before anything looks at them, also
    // after a failed read (objects that pointers received stay with them).
    const size_t released = releaseStrayBones(old);
    // An unreadable file returns 2 only after its stray bones were released.
    if (!readable)
        return 2;
    // Stray bones are reported only for a file that was read completely.
    const bool strays = reportStrayBones(released);
    if (old._skeletonDescription == nullptr)
    {
        MVL_LOG_ERROR("The mapping holds no skeleton description.");
        return 3;
    }
    if (strays)
        return 4;
    progress.complete(LoadPhases::Parse);
    if (!(mapping.*convert)(old))
        return 4;
    progress.complete(LoadPhases::Convert);
    return 0;
}

/// Runs `readAndConvert` with the class of the version.
template <typename Read>
int dispatchVersion(GenericSpecificConverterMapping& mapping, int version, Read read,
                    FileProgress& progress)
{
    using M = GenericSpecificConverterMapping;
    // Each version case instantiates the reader with its own legacy class and converter.
    switch (version)
    {
    case 0:
        return readAndConvert<GenericSpecificConverterMappingV0>(mapping, read, &M::createFromV0,
                                                                 progress);
    case 1:
        return readAndConvert<GenericSpecificConverterMappingV1>(mapping, read, &M::createFromV1,
                                                                 progress);
    case 2:
        return readAndConvert<GenericSpecificConverterMappingV2>(mapping, read, &M::createFromV2,
                                                                 progress);
    case 3:
        return readAndConvert<GenericSpecificConverterMappingV3>(mapping, read, &M::createFromV3,
                                                                 progress);
    case 4:
        return readAndConvert<GenericSpecificConverterMappingV4>(mapping, read, &M::createFromV4,
                                                                 progress);
    case 5:
        return readAndConvert<GenericSpecificConverterMappingV5>(mapping, read, &M::createFromV5,
                                                                 progress);
    default:
        // Any other supported version is read straight into the mapping with no conversion step.
        // Stray bones are then left to validateAfterRead.
        if (!read(mapping))
            return 2;
        progress.complete(LoadPhases::Parse);
        progress.complete(LoadPhases::Convert);
        return 0;
    }
}

/// Sets the "typeName" of the container's first element. Rebuilt rather than edited (a data item
/// offers no attribute setter); the children are moved, not copied.
void setFirstElementTypeName(DataItem& container, const char* typeName)
{
    // touchChildAt(0) needs a first child, which loadMappingElement has already checked. Without a
    // typeName attribute the element is left unchanged.
    DataItem& element = container.touchChildAt(0);
    if (!element.hasAttribute("typeName"))
        return;
    // The copy keeps the name, the content text and the order of the attributes, and replaces only
    // the value of typeName.
    DataItem renamed(MvlString(element.getName()), MvlString(element.getContentText()));
    renamed.reserveAttributes(element.getAttributesCount());
    for (unsigned int i = 0; i < element.getAttributesCount(); ++i)
    {
        const DataItem::AttributeItem& attribute = element.getAttributeItem(i);
        renamed.appendAttribute(MvlString(attribute._name), attribute._name == "typeName"
                                                                ? MvlString(typeName)
                                                                : MvlString(attribute._value));
    }
    renamed.reserveChildren(element.getChildrenCount());
    for (unsigned int i = 0; i < element.getChildrenCount(); ++i)
        renamed.addChild() = std::move(element.touchChildAt(i));
    // Assigning back in place keeps the rebuilt element in the first child position.
    element = std::move(renamed);
}

} // namespace

int GenericSpecificConverterMapping::readVersionObject(BinaryStream& stream, int version,
                                                       FileProgress& progress)
{
    // The generic lambda is instantiated once per version class that dispatchVersion passes to it.
    return dispatchVersion(
        *this, version, [&](auto& object) { return stream.readObject(object); }, progress);
}

int GenericSpecificConverterMapping::readVersionElement(XMLStream& stream, DataItem& container,
                                                        int version, FileProgress& progress)
{
    return dispatchVersion(
        *this, version,
        [&](auto& object)
        {
            using Object = std::remove_reference_t<decltype(object)>;
            // Files of versions 0 to 5 were written under the class name of
            // their time, which is the current class's.
            if (version != _currentVersionNumber)
                setFirstElementTypeName(container, Object::getClassRTTI()->_typeName);
            // The container is unpacked into the version object after any renaming of its type
            // name.
            return stream.unpack(container, object);
        },
        progress);
}

// The result of autoConfigureRagdoll is dropped. A ragdoll that cannot be configured only logs a
// warning, and the load still succeeds.
void GenericSpecificConverterMapping::configureRagdollAfterVersion0Load()
{
    autoConfigureRagdoll(true);
}

} // namespace mvl
