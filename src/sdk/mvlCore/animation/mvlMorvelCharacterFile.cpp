// Character files: the binary layout (magic, version, stream bytes) and the XML document, the
// dispatch of every file version to its class and conversion, and the checks after a load.
#include "mvlCore/animation/mvlBoneReadScope.h"
#include "mvlCore/animation/mvlCharacterReferencesPrivate.h"
#include "mvlCore/animation/mvlFileProgressPrivate.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlLegacyMappingFields.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/utils/mvlFileDir.h"
#include "mvlCore/system/utils/mvlFileName.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <type_traits>

namespace mvl
{

namespace
{

// The header is six bytes. It begins with this magic, two bytes low byte first, followed by the
// version in four bytes low byte first.
constexpr uint16_t kMagic = 27665; // 0x6C11
constexpr size_t kHeaderSize = 6;

// The load codes documented on the class. Missing also covers a file that opened but could not be
// read in full.
enum Code
{
    Loaded = 0,
    Missing = 1,
    Unreadable = 2,
    BadMagic = 3,
    BadSkeleton = 4
};

// Only the extension decides the format: "x.mchr" is read as XML, while "x.bin" or "x" is read as
// binary, whatever the content.
bool isXmlPath(const MvlString& path)
{
    return FileName(path).extension() == "mchr";
}

/// Reads the version object from a binary stream positioned after the header.
struct BinarySource
{
    // Holds a reference. readVersion takes the source by value, copying only the reference, so the
    // stream must outlive the read.
    BinaryStream& stream;
    template <typename T> bool read(T& object) { return stream.readObject(object); }
};

/// Reads the version object from the root of an XML document.
struct XmlSource
{
    // Unpacks the object from the document root. For older versions, loadCharacterFileXML has
    // already rewritten the first child's typeName.
    XMLStream& stream;
    template <typename T> bool read(T& object) { return stream.unpack(stream._root, object); }
};

/// Deletes the bones a damaged file links but no bone list holds (nothing would own them);
/// true when there were any.
bool releaseStrayBones(LegacyMappingFields& mapping)
{
    // One overload per mapping type lets releaseCharacterStrayBones use a single name for every
    // version.
    return mapping.releaseStrayBones() != 0;
}

bool releaseStrayBones(GenericSpecificConverterMappingV5& mapping)
{
    // A version-5 mapping without a skeleton has nothing to release and gives false.
    return mapping._skeletonDescription != nullptr &&
           mapping._skeletonDescription->releaseStrayBones() != 0;
}

bool releaseStrayBones(GenericSpecificConverterMapping& mapping)
{
    // touchSkeletonDescription gives the mutable skeleton that releasing needs. Null means there
    // is none.
    HierarchicalSkeletonDescription* skeleton = mapping.touchSkeletonDescription();
    return skeleton != nullptr && skeleton->releaseStrayBones() != 0;
}

/// The bone list of a mapping's skeleton (empty without one).
const Array<HierarchicalBoneV0*>& boneList(const LegacyMappingFields& mapping)
{
    // A static empty list, so a reference can be returned when the mapping has no skeleton.
    static const Array<HierarchicalBoneV0*> none;
    return mapping._skeletonDescription != nullptr ? mapping._skeletonDescription->_bones : none;
}

const Array<HierarchicalBone*>& boneList(const GenericSpecificConverterMappingV5& mapping)
{
    static const Array<HierarchicalBone*> none;
    return mapping._skeletonDescription != nullptr ? mapping._skeletonDescription->getBones()
                                                   : none;
}

const Array<HierarchicalBone*>& boneList(const GenericSpecificConverterMapping& mapping)
{
    static const Array<HierarchicalBone*> none;
    const HierarchicalSkeletonDescription* skeleton = mapping.getSkeletonDescription();
    return skeleton != nullptr ? skeleton->getBones() : none;
}

/// After a read into a character of any version: the bones its mapping's skeleton links but does
/// not list, then the bones the read made that no list holds (links that a later link dropped
/// leave them referred to by nothing), are deleted. True when there were any.
template <typename Character>
bool releaseCharacterStrayBones(Character& character, BoneReadScope& made)
{
    // The mapping member may be a pointer or an object depending on the class. if constexpr
    // compiles only the branch matching its type.
    if constexpr (std::is_pointer<decltype(character._converterMapping)>::value)
    {
        // With no mapping there is no bone list, so every bone of either type that the read made
        // is unlisted and deleted.
        if (character._converterMapping == nullptr)
        {
            static const Array<HierarchicalBone*> none;
            static const Array<HierarchicalBoneV0*> noneV0;
            return (made.deleteUnlisted(none) + made.deleteUnlisted(noneV0)) != 0;
        }
        // Linked strays are released first; the scope then deletes the made bones missing from the
        // list. Both are evaluated before the or, so short-circuit skips neither.
        bool linked = releaseStrayBones(*character._converterMapping);
        return (made.deleteUnlisted(boneList(*character._converterMapping)) != 0) || linked;
    }
    else
    {
        bool linked = releaseStrayBones(character._converterMapping);
        return (made.deleteUnlisted(boneList(character._converterMapping)) != 0) || linked;
    }
}

// Logs the reason and gives code 4, the code for a skeleton that links bones its list does not
// hold.
int strayBones(const MvlString& path)
{
    MVL_LOG_ERROR("Character file '" << path
                                     << "': its skeleton links bones that are not in its bone "
                                        "list");
    return BadSkeleton;
}

/// The checks before a version-0 to 4 object is converted: its mapping and skeleton are needed
/// (code 4), and so is its asset manager (code 2).
template <typename Old> int checkParts(Old& old, const MvlString& path)
{
    // The mapping and skeleton are checked before the asset manager, so a file lacking all three
    // gives 4, not 2.
    if (old._converterMapping == nullptr)
    {
        MVL_LOG_ERROR("Character file '" << path << "' holds no converter mapping");
        return BadSkeleton;
    }
    if (old._converterMapping->_skeletonDescription == nullptr)
    {
        MVL_LOG_ERROR("Character file '" << path << "' holds no skeleton description");
        return BadSkeleton;
    }
    if (old._assetManager == nullptr)
    {
        MVL_LOG_ERROR("Character file '" << path << "' holds no asset manager");
        return Unreadable;
    }
    return Loaded;
}

int notConverted(const MvlString& path)
{
    MVL_LOG_ERROR("Character file '" << path << "': its converter mapping could not be converted");
    return BadSkeleton;
}

/// A version-4 object (read, or lifted from an older one) converted into the character.
int readVersion4(MorvelCharacter& character, MorvelCharacterV4& old, const MvlString& path)
{
    // The check also runs here on a lifted object, because its parts come from the lift rather
    // than from the file.
    int code = checkParts(old, path);
    if (code != Loaded)
        return code;
    return character.createFromV4(old) ? Loaded : notConverted(path);
}

template <typename Old, typename Lift>
int readOlder(MorvelCharacter& character, Old& old, const MvlString& path, Lift lift)
{
    int code = checkParts(old, path);
    if (code != Loaded)
        return code;
    // The lift builds an intermediate version-4 object, which then takes the same path as a file
    // read as version 4. Example: a version-1 file goes V1, then createFromV1 into V4, then
    // createFromV4 into the character.
    MorvelCharacterV4 v4;
    if (!lift(v4, old))
        return notConverted(path);
    return readVersion4(character, v4, path);
}

template <typename Source>
int readVersion(MorvelCharacter& character, Source source, int version, const MvlString& path,
                FileProgress& progress)
{
    // Code 2, logged with the version that was tried.
    auto refused = [&]
    {
        MVL_LOG_ERROR("Character file '" << path << "' could not be read as version " << version);
        return Unreadable;
    };
    // Reads the object; bones a damaged file links but no bone list holds are freed whether the
    // read succeeded or not (the object's destructor would not reach them).
    auto read = [&](auto& object) -> int
    {
        // The scope must exist before source.read so that it records the bones the read makes. The
        // release runs before the ok test, so a refused read frees them too.
        BoneReadScope made;
        bool ok = source.read(object);
        bool strays = releaseCharacterStrayBones(object, made);
        // A refused read takes precedence over strays. When both happen the code is 2, with the
        // strays already freed.
        if (!ok)
            return refused();
        if (strays)
            return strayBones(path);
        progress.complete(LoadPhases::Parse);
        // Only older versions report a conversion. For example, version 3 shows "converting from
        // version 3"; 64 characters fit any int.
        if (version != MorvelCharacter::getCurrentVersionNumber())
        {
            char text[64];
            snprintf(text, sizeof(text), "converting from version %d", version);
            progress.message(text);
        }
        return Loaded;
    };
    // Each older version is read into a local object of its class and converted. That object is
    // destroyed at the end of its case.
    switch (version)
    {
    case 0:
    {
        MorvelCharacterV0 old;
        if (int code = read(old); code != Loaded)
            return code;
        return readOlder(character, old, path,
                         [](MorvelCharacterV4& v4, MorvelCharacterV0& v0)
                         { return v4.createFromV0(v0); });
    }
    case 1:
    {
        MorvelCharacterV1 old;
        if (int code = read(old); code != Loaded)
            return code;
        return readOlder(character, old, path,
                         [](MorvelCharacterV4& v4, MorvelCharacterV1& v1)
                         { return v4.createFromV1(v1); });
    }
    case 2:
    {
        MorvelCharacterV2 old;
        if (int code = read(old); code != Loaded)
            return code;
        return readOlder(character, old, path,
                         [](MorvelCharacterV4& v4, MorvelCharacterV2& v2)
                         { return v4.createFromV2(v2); });
    }
    case 3:
    {
        MorvelCharacterV3 old;
        if (int code = read(old); code != Loaded)
            return code;
        return readOlder(character, old, path,
                         [](MorvelCharacterV4& v4, MorvelCharacterV3& v3)
                         { return v4.createFromV3(v3); });
    }
    case 4:
    {
        MorvelCharacterV4 old;
        if (int code = read(old); code != Loaded)
            return code;
        return readVersion4(character, old, path);
    }
    case 5:
    {
        MorvelCharacterV5 old;
        if (int code = read(old); code != Loaded)
            return code;
        return character.createFromV5(old) ? Loaded : notConverted(path);
    }
    // The current version is read straight into the character, with no conversion.
    case 6:
        return read(character);
    // Negative versions and versions above 6 end here with code 2.
    default:
        MVL_LOG_ERROR("Character file '" << path << "' has the unsupported version " << version);
        return Unreadable;
    }
}

/// After any version was read: references repaired, the skeleton checked, one scale mode per
/// bone, the sorted bones rebuilt.
int finishLoad(MorvelCharacter& character, const MvlString& path)
{
    // Runs first, for every version, so out-of-range indices are neutralised before the skeleton
    // checks.
    repairCharacterReferences(character, path);
    GenericSpecificConverterMapping& mapping = character._converterMapping;
    // Mutable access is needed for the scale modes and initSortedBones below.
    HierarchicalSkeletonDescription* skeleton = mapping.touchSkeletonDescription();
    if (skeleton == nullptr)
    {
        MVL_LOG_ERROR("Character file '" << path << "' holds no skeleton description");
        return BadSkeleton;
    }
    // An invalid skeleton gives code 4; no message is written at this point.
    if (!skeleton->isSkeletonDescriptionValid(true))
        return BadSkeleton;
    // Bones and modes are made to match: resize cuts surplus modes, and only the added entries are
    // zeroed. Example: 3 modes for 5 bones keeps the 3 and sets modes 3 and 4 to 0, while 7 modes
    // for 5 bones keeps the first 5.
    size_t bones = skeleton->getBoneCount();
    PODArray<int>& modes = mapping.touchBonesSnsScaleModes();
    size_t kept = modes.size();
    modes.resize(bones);
    for (size_t i = kept; i < bones; ++i)
        modes[i] = 0;
    // Rebuilt last, once the skeleton has passed validation.
    skeleton->initSortedBones();
    return Loaded;
}

/// The reason a progress fails with, for a load code other than Loaded.
const char* loadFailure(int code)
{
    // Loaded never reaches this function. BadSkeleton and any unknown code take the default
    // reason.
    switch (code)
    {
    case Missing:
        return "the file could not be opened";
    case Unreadable:
        return "the file's version or content could not be read";
    case BadMagic:
        return "not a character file";
    default:
        return "the skeleton description is missing or invalid";
    }
}

/// The code of a load, after its progress was ended by it.
int endLoad(FileProgress& progress, int code)
{
    // On success the finish phase is completed before succeed, so the progress ends at 1.
    if (code == Loaded)
    {
        progress.complete(LoadPhases::Finish);
        progress.succeed();
    }
    else
        progress.fail(loadFailure(code));
    return code;
}

/// After the version object was read (and converted): the checks, then the end of the progress.
int finishLoad(MorvelCharacter& character, const MvlString& path, int code, FileProgress& progress)
{
    // The convert phase is completed only after a successful read. A failure goes straight to
    // endLoad with its code.
    if (code == Loaded)
    {
        progress.complete(LoadPhases::Convert);
        code = finishLoad(character, path);
    }
    return endLoad(progress, code);
}

/// The object a saver writes for a version: the character itself (version 6) or a version
/// object built from it. `write` receives the object and the version to record.
/// `progress` reports the conversion, then `write` reports the packing and the writing.
template <typename Write>
int writeVersion(const MorvelCharacter& character, int version, FileProgress& progress, Write write)
{
    // Every branch completes the convert phase before calling write, so the pack and write phases
    // follow it in order.
    auto converted = [&progress] { progress.complete(SavePhases::Convert); };
    switch (version)
    {
    case 3:
    {
        // Version 3 is produced through version 4, which supplies exportToV3.
        MorvelCharacterV4 v4;
        character.exportToV4(v4);
        MorvelCharacterV3 v3;
        v4.exportToV3(v3);
        converted();
        int code = write(v3, 3);
        // Called after write returns, whether it succeeded or not, and before v3 and v4 are
        // destroyed.
        v4.clearExportToV3(v3);
        return code;
    }
    case 4:
    {
        MorvelCharacterV4 v4;
        character.exportToV4(v4);
        converted();
        return write(v4, 4);
    }
    case 5:
    {
        MorvelCharacterV5 v5;
        character.exportToV5(v5);
        converted();
        return write(v5, 5);
    }
    // Any other value, including 0 to 2 and negatives, writes the current version 6.
    default:
        converted();
        return write(character, MorvelCharacter::getCurrentVersionNumber());
    }
}

/// The code of a save, after its progress was ended by it.
int endSave(FileProgress& progress, int code)
{
    // Savers return only 0 or 1, so anything but 0 is reported as a write failure.
    if (code == 0)
        progress.succeed();
    else
        progress.fail("the file could not be written");
    return code;
}

} // namespace

int MorvelCharacter::loadCharacterFile(const MvlString& path, int* version, Progress* progress)
{
    // The extension alone selects the reader; see isXmlPath.
    return isXmlPath(path) ? loadCharacterFileXML(path, version, progress)
                           : loadCharacterFileBinary(path, version, progress);
}

int MorvelCharacter::loadCharacterFileBinary(const MvlString& path, int* version,
                                             Progress* progress)
{
    // Wraps the caller's progress, which may be null.
    FileProgress phases(progress);
    LoadPhases::start(phases);
    BinaryStream stream;
    std::ifstream file;
    // The file is opened only if it exists, so a missing file leaves the stream closed and takes
    // the same path as an open failure. ios::ate puts the position at the end, so tellg gives the
    // size.
    if (FileDir::exist(path))
        file.open(path.c_str(), std::ios::in | std::ios::binary | std::ios::ate);
    if (!file.is_open())
    {
        MVL_LOG_ERROR("Character file '" << path << "' could not be opened");
        return endLoad(phases, Missing);
    }
    // tellg returns -1 on failure, hence the size < 0 test before the cast to size_t.
    const std::streamoff size = file.tellg();
    file.seekg(0);
    if (size < 0 ||
        !readBytes(file, stream._stream, static_cast<size_t>(size), phases.phase(LoadPhases::Read)))
    {
        MVL_LOG_ERROR("Character file '" << path << "' could not be read");
        return endLoad(phases, Missing);
    }
    file.close();
    // The header is read from the stream's buffer, which advances it, so the version object is
    // read from byte 6 on.
    unsigned char header[kHeaderSize];
    if (stream.getLength() < kHeaderSize ||
        !stream._stream.read(reinterpret_cast<char*>(header), kHeaderSize))
    {
        MVL_LOG_ERROR("Character file '" << path << "' is shorter than its " << kHeaderSize
                                         << "-byte header");
        return endLoad(phases, BadMagic);
    }
    // Low byte first, as the saver writes it.
    uint16_t magic = static_cast<uint16_t>(header[0] | (header[1] << 8));
    if (magic != kMagic)
    {
        MVL_LOG_ERROR("Character file '" << path << "' is not a character file (magic " << magic
                                         << ")");
        return endLoad(phases, BadMagic);
    }
    // Built from unsigned parts so the 24-bit shift cannot overflow int. Bytes 06 00 00 00 give
    // version 6; bytes FF FF FF FF give -1, which readVersion refuses.
    int32_t fileVersion = static_cast<int32_t>(
        static_cast<uint32_t>(header[2]) | (static_cast<uint32_t>(header[3]) << 8) |
        (static_cast<uint32_t>(header[4]) << 16) | (static_cast<uint32_t>(header[5]) << 24));
    // Set before the version is checked, so a caller also learns an unsupported version.
    if (version != nullptr)
        *version = fileVersion;
    int code = readVersion(*this, BinarySource{stream}, fileVersion, path, phases);
    return finishLoad(*this, path, code, phases);
}

int MorvelCharacter::loadCharacterFileXML(const MvlString& path, int* version, Progress* progress)
{
    FileProgress phases(progress);
    LoadPhases::start(phases);
    // A missing XML file gives code 1, but one that exists and fails to parse gives 2.
    if (!FileDir::exist(path))
    {
        MVL_LOG_ERROR("Character file '" << path << "' could not be opened");
        return endLoad(phases, Missing);
    }
    XMLStream stream;
    if (!stream.importFrom(path.c_str()))
    {
        MVL_LOG_ERROR("Character file '" << path << "' is not a readable XML document");
        return endLoad(phases, Unreadable);
    }
    phases.complete(LoadPhases::Read);
    // A root without a Version attribute is read as version 0.
    int fileVersion = stream._root.getAttribute<int>("Version", 0);
    if (version != nullptr)
        *version = fileVersion;
    // Older files name the character class without its version: read them as the version class.
    if (fileVersion >= 0 && fileVersion <= 5 && stream._root.getChildrenCount() > 0)
    {
        // Only the first child's typeName attribute is rewritten; version 3, for example, gives
        // "mvl::MorvelCharacterV3". Versions 6 and above keep their type name.
        char typeName[64];
        snprintf(typeName, sizeof(typeName), "mvl::MorvelCharacterV%d", fileVersion);
        DataItem& object = stream._root.touchChildAt(0);
        for (unsigned int i = 0; i < object.getAttributesCount(); ++i)
            if (object.getAttributeItem(i)._name == "typeName")
                object.touchAttributeItem(i)._value = typeName;
    }
    int code = readVersion(*this, XmlSource{stream}, fileVersion, path, phases);
    return finishLoad(*this, path, code, phases);
}

// The extension alone selects the writer, matching loadCharacterFile.
int MorvelCharacter::saveCharacterFile(const MvlString& path, int version, Progress* progress) const
{
    return isXmlPath(path) ? saveCharacterFileXML(path, version, progress)
                           : saveCharacterFileBinary(path, version, progress);
}

int MorvelCharacter::saveCharacterFileBinary(const MvlString& path, int version,
                                             Progress* progress) const
{
    FileProgress phases(progress);
    SavePhases::start(phases);
    int code = writeVersion(
        *this, version, phases,
        [&path, &phases](const auto& object, int fileVersion)
        {
            // The object is packed in memory first; the file is opened, and truncated, only
            // afterwards.
            BinaryStream stream;
            stream.writeObject(object);
            phases.complete(SavePhases::Pack);
            std::ofstream file(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
            if (!file.is_open())
            {
                MVL_LOG_ERROR("Character file '" << path << "' could not be opened for writing");
                return 1;
            }
            // The same layout the loader reads: magic low byte first, then the version in four
            // bytes low byte first. The top byte goes through uint32_t so a negative version
            // shifts without sign extension.
            unsigned char header[kHeaderSize] = {
                static_cast<unsigned char>(kMagic & 0xFF),
                static_cast<unsigned char>(kMagic >> 8),
                static_cast<unsigned char>(fileVersion & 0xFF),
                static_cast<unsigned char>((fileVersion >> 8) & 0xFF),
                static_cast<unsigned char>((fileVersion >> 16) & 0xFF),
                static_cast<unsigned char>((static_cast<uint32_t>(fileVersion) >> 24) & 0xFF)};
            file.write(reinterpret_cast<const char*>(header), kHeaderSize);
            // The stream bytes are written only when the header write left the file good.
            bool written =
                file.good() && writeBytes(stream._stream, file, phases.phase(SavePhases::Write));
            file.close();
            // close flushes the file, so fail is tested after it to catch a failed flush as well.
            if (!written || file.fail())
            {
                MVL_LOG_ERROR("Character file '" << path << "' could not be written");
                return 1;
            }
            return 0;
        });
    return endSave(phases, code);
}

int MorvelCharacter::saveCharacterFileXML(const MvlString& path, int version,
                                          Progress* progress) const
{
    FileProgress phases(progress);
    SavePhases::start(phases);
    int code =
        writeVersion(*this, version, phases,
                     [&path, &phases](const auto& object, int fileVersion)
                     {
                         XMLStream stream;
                         // The version is an attribute of the root, read back by
                         // loadCharacterFileXML with a default of 0.
                         stream._root.addAttribute("Version", fileVersion);
                         stream.pack(stream._root, object);
                         phases.complete(SavePhases::Pack);
                         // Any nonzero result from exportTo gives code 1. The write phase is
                         // completed only after the document is exported.
                         if (stream.exportTo(path.c_str()) != 0)
                         {
                             MVL_LOG_ERROR("Character file '" << path << "' could not be written");
                             return 1;
                         }
                         phases.complete(SavePhases::Write);
                         return 0;
                     });
    return endSave(phases, code);
}

} // namespace mvl
