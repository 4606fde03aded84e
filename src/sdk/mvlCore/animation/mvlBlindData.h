// BlindData: one named data channel a character carries (a blend-shape weight and the like), and
// the matching of two channel lists.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// A channel: its group, its name and its type. Type 0 is a blend-shape weight, the only kind
/// that mapping version 5 can hold; other types are stored and copied unchanged.
class MVL_API BlindData
{
    MVL_DECLARE_RTTI()

public:
    /// groupName, name, type.
    static void addAttributes();

    static constexpr unsigned int BlendShapeWeight = 0;

    BlindData() = default;
    BlindData(const MvlString& groupName, const MvlString& name, unsigned int type)
        : _groupName(groupName), _name(name), _type(type)
    {
    }

    const MvlString& getGroupName() const { return _groupName; }
    void setGroupName(const MvlString& groupName) { _groupName = groupName; }
    const MvlString& getName() const { return _name; }
    void setName(const MvlString& name) { _name = name; }
    unsigned int getTypeUInt() const { return _type; }
    void setTypeUInt(unsigned int type) { _type = type; }

    /// Group name, name and type equal.
    bool operator==(const BlindData& other) const;
    bool operator!=(const BlindData& other) const { return !(*this == other); }

private:
    MvlString _groupName;
    MvlString _name;
    unsigned int _type = BlendShapeWeight;
};

/// For every entry of `from`, the index of its entry in `to` (-1: none). Mode 0 maps entry i to i
/// for every i below the length of `to`; mode 1 maps each entry to the first entry of `to` with
/// the same name whose group name is equal, or where either group name is empty; other modes
/// leave every entry -1.
MVL_API void automapBlindData(PODArray<int>& map, const Array<BlindData>& from,
                              const Array<BlindData>& to, int mode);

} // namespace mvl
