// Loading a character file with the details a Python exception reports.
#pragma once

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlPyErrors.h"

#include <optional>

namespace mvl
{
namespace python
{

/// Loads `path` into `character` (a new one) in the form `xml` gives (by extension when empty):
/// the loader's code, the version read and whether the skeleton was missing. Touches no Python
/// object but through `progress` (may be null), which takes the interpreter lock itself: call it
/// with the interpreter lock released.
LoadFailure loadCharacterInto(MorvelCharacter& character, const MvlString& path,
                              std::optional<bool> xml, Progress* progress = nullptr);

} // namespace python
} // namespace mvl
