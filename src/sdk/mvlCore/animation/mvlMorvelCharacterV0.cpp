// File-version characters: registration, ownership, the chain from versions 0 to 3 up to
// version 4 and the export of version 4 to version 3.
#include "mvlCore/animation/mvlMorvelCharacterV0.h"

#include "mvlCore/animation/mvlCharacterAttributesPrivate.h"
#include "mvlCore/animation/mvlCharacterCopyPrivate.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

namespace
{

// Deletes the three owned parts of any of versions 0 to 4 and nulls them. Deleting a null pointer
// does nothing, so a part missing from a file is skipped, and so is one already handed on and
// nulled by takeOver, createFromV0 or clearExportToV3.
template <typename Character> void deleteParts(Character& character)
{
    delete character._assetManager;
    delete character._converterMapping;
    delete character._characterUserData;
    character._assetManager = nullptr;
    character._converterMapping = nullptr;
    character._characterUserData = nullptr;
}

// Registers the same three named pointer attributes, each marked owned, for every version from 0
// to 4. The tables therefore differ only in the types the pointers point to.
template <typename Character> void declareParts()
{
    // clang-format off
    AttributeTable<Character>()
        .owned("assetManager",      &Character::_assetManager)
        .owned("converterMapping",  &Character::_converterMapping)
        .owned("characterUserData", &Character::_characterUserData);
    // clang-format on
}

/// Steps shared by createFromV1 to V3: a version-3 manager upgraded from the old one, the mapping
/// and the user data taken over.
template <typename Old, typename Upgrade>
bool takeOver(MorvelCharacterV4& target, Old& old, Upgrade upgrade)
{
    // The check runs before any allocation or hand-over. On false, neither `target` nor `old` has
    // been changed.
    if (old._assetManager == nullptr || old._converterMapping == nullptr)
        return false;
    // The new manager is always version 3, the only kind that version 4 holds. `upgrade` picks
    // which of its createFromV0, V1 or V2 fills it from the older manager.
    target._assetManager = new AssetManagerV3();
    upgrade(*target._assetManager, *old._assetManager);
    // The mapping and user data move by pointer, and the source is nulled so that `old`'s
    // destructor cannot delete what `target` now owns. A null user data moves as null.
    target._converterMapping = old._converterMapping;
    old._converterMapping = nullptr;
    target._characterUserData = old._characterUserData;
    old._characterUserData = nullptr;
    return true;
}

} // namespace

// ---- registration and ownership ----

MVL_DEFINE_RTTI(MorvelCharacterV0, "mvl::MorvelCharacterV0", "37018dba-4974-4a42-b3b6-1353e313753d",
                &MorvelCharacterV0::addAttributes)
void MorvelCharacterV0::addAttributes()
{
    declareParts<MorvelCharacterV0>();
}
MorvelCharacterV0::~MorvelCharacterV0()
{
    deleteParts(*this);
}

MVL_DEFINE_RTTI(MorvelCharacterV1, "mvl::MorvelCharacterV1", "0b4b894d-7353-49ac-ac2c-df4ac8ce0429",
                &MorvelCharacterV1::addAttributes)
void MorvelCharacterV1::addAttributes()
{
    declareParts<MorvelCharacterV1>();
}
MorvelCharacterV1::~MorvelCharacterV1()
{
    deleteParts(*this);
}

MVL_DEFINE_RTTI(MorvelCharacterV2, "mvl::MorvelCharacterV2", "86420f0a-8e76-40df-99bf-bbcb5382803f",
                &MorvelCharacterV2::addAttributes)
void MorvelCharacterV2::addAttributes()
{
    declareParts<MorvelCharacterV2>();
}
MorvelCharacterV2::~MorvelCharacterV2()
{
    deleteParts(*this);
}

MVL_DEFINE_RTTI(MorvelCharacterV3, "mvl::MorvelCharacterV3", "41afbd35-0c01-4cf1-bc7e-92004ed9b3e0",
                &MorvelCharacterV3::addAttributes)
void MorvelCharacterV3::addAttributes()
{
    declareParts<MorvelCharacterV3>();
}
MorvelCharacterV3::~MorvelCharacterV3()
{
    deleteParts(*this);
}

MVL_DEFINE_RTTI(MorvelCharacterV4, "mvl::MorvelCharacterV4", "ae8b6c59-cf19-4208-921a-a6faa3e5a7ca",
                &MorvelCharacterV4::addAttributes)
void MorvelCharacterV4::addAttributes()
{
    declareParts<MorvelCharacterV4>();
}
MorvelCharacterV4::~MorvelCharacterV4()
{
    deleteParts(*this);
}

MVL_DEFINE_RTTI(MorvelCharacterV5, "mvl::MorvelCharacterV5", "60cba17f-4bdc-4507-b056-20694e289dc3",
                &MorvelCharacterV5::addAttributes)
void MorvelCharacterV5::addAttributes()
{
    // Version 5 holds its records by value, so it uses the shared character attribute declaration
    // rather than the three owned pointers.
    declareCharacterAttributes<MorvelCharacterV5>();
}

void MorvelCharacterV5::setConverterMapping(const GenericSpecificConverterMappingV5& mapping)
{
    // Copying a mapping into itself would run finish() on the source before the stream copy reads
    // it. The guard makes that case a no-op.
    if (&mapping == &_converterMapping)
        return;
    _converterMapping.finish();
    copyThroughStream(mapping, _converterMapping);
}

void MorvelCharacterV5::setCharacterUserData(const CharacterUserData& userData)
{
    // Only the node positions are taken from `userData`. exportToV4 carries the same single field.
    _characterUserData._nodesPositions = userData._nodesPositions;
}

// ---- the chain to version 4 ----

bool MorvelCharacterV4::createFromV0(MorvelCharacterV0& old)
{
    // Version 0 holds a version-4 mapping, so it cannot be moved like the others. A new version-5
    // mapping is built from it instead.
    if (old._assetManager == nullptr || old._converterMapping == nullptr)
        return false;
    _assetManager = new AssetManagerV3();
    _assetManager->createFromV0(*old._assetManager);
    _converterMapping = new GenericSpecificConverterMappingV5();
    // The old mapping stays owned by `old` and is deleted with it.
    bool converted = _converterMapping->createFromV4(*old._converterMapping);
    // A failed mapping conversion does not undo anything. The manager is already built and the
    // user data still moves, so false here does not mean nothing was taken.
    _characterUserData = old._characterUserData;
    old._characterUserData = nullptr;
    return converted;
}

bool MorvelCharacterV4::createFromV1(MorvelCharacterV1& old)
{
    // Versions 0 and 1 both hold a version-0 manager, so both upgrade it through createFromV0.
    return takeOver(*this, old,
                    [](AssetManagerV3& to, AssetManagerV0& from) { to.createFromV0(from); });
}

bool MorvelCharacterV4::createFromV2(MorvelCharacterV2& old)
{
    return takeOver(*this, old,
                    [](AssetManagerV3& to, AssetManagerV1& from) { to.createFromV1(from); });
}

bool MorvelCharacterV4::createFromV3(MorvelCharacterV3& old)
{
    return takeOver(*this, old,
                    [](AssetManagerV3& to, AssetManagerV2& from) { to.createFromV2(from); });
}

void MorvelCharacterV4::exportToV3(MorvelCharacterV3& out) const
{
    // A fresh manager is made even when this object has none, so `out` always receives one. It is
    // left unfilled when there is nothing to export.
    out._assetManager = new AssetManagerV2();
    if (_assetManager != nullptr)
        _assetManager->exportToV2(*out._assetManager);
    // These are this object's own pointers, not copies, so both objects point at the same mapping
    // and user data until clearExportToV3 nulls them in `out`.
    out._converterMapping = _converterMapping;
    out._characterUserData = _characterUserData;
}

void MorvelCharacterV4::clearExportToV3(MorvelCharacterV3& out) const
{
    out._converterMapping = nullptr;
    out._characterUserData = nullptr;
}

} // namespace mvl
