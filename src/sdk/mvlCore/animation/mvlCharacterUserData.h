// Data that editing tools keep with a character; the library stores and copies it.
#pragma once

#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// Positions of the nodes of a character's graph in an editor.
class MVL_API CharacterUserData
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    Array<Vector2> _nodesPositions;
};

} // namespace mvl
