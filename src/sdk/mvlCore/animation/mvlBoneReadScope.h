// BoneReadScope: notes the bones a stream makes while a file that holds skeletons is read, so that
// those a damaged file leaves in no bone list can be freed.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <cstddef>

namespace mvl
{

class HierarchicalBone;
struct HierarchicalBoneV0;

/// While a scope lives on a thread, the bones that thread makes with their default constructor
/// (the type registry's creator, which the streams call for pointer records) are noted, and
/// forgotten again when deleted. A damaged file can name a bone only through links that a later
/// link replaces: nothing refers to it then, and only this note finds it. Scopes nest; a scope
/// sees the bones of its own thread only.
///
/// A loader of a file that holds a skeleton (the mapping loaders do it themselves) keeps a scope
/// around the read and calls GenericSpecificConverterMapping::validateAfterRead (or
/// HierarchicalSkeletonDescription::releaseStrayBones, then deleteUnlisted) before the scope ends.
class MVL_API BoneReadScope
{
public:
    BoneReadScope();
    ~BoneReadScope();
    BoneReadScope(const BoneReadScope&) = delete;
    BoneReadScope& operator=(const BoneReadScope&) = delete;

    /// Deletes the bones made in this scope that `bones` does not hold; their number. Nothing
    /// may refer to them any more: release the strays still linked first.
    size_t deleteUnlisted(const Array<HierarchicalBone*>& bones);
    size_t deleteUnlisted(const Array<HierarchicalBoneV0*>& bones);

    /// The innermost scope of this thread, or null.
    static BoneReadScope* current();

private:
    friend class HierarchicalBone;
    friend struct HierarchicalBoneV0;
    static void noteMade(HierarchicalBone* bone);
    static void noteMade(HierarchicalBoneV0* bone);
    static void noteDeleted(HierarchicalBone* bone);
    static void noteDeleted(HierarchicalBoneV0* bone);

    struct Made;
    Made* _made;
    BoneReadScope* _outer;
};

} // namespace mvl
