// BlendShapeGroupV0: a named group of blend-shape weights, as mapping files of versions 2 to 5
// store the blend shapes a character carries.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// The group's name and the names of its weights. Current mappings hold them as blind data of
/// type 0, one entry per weight.
struct MVL_API BlendShapeGroupV0
{
    MVL_DECLARE_RTTI()
    /// name, weights.
    static void addAttributes();

    MvlString _name;
    Array<MvlString> _weights;
};

} // namespace mvl
