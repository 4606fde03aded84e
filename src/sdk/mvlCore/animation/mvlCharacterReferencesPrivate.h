// The references of a loaded character that point outside its own arrays, neutralised.
#pragma once

#include "mvlCore/animation/mvlMorvelCharacter.h"

#include <cstddef>

namespace mvl
{

/// Neutralises every reference of `character` that points outside its arrays (see the rule in
/// mvlMorvelCharacter.h), warning for each one with `path`, the array and the index (the first
/// few in full, then a count). Returns the number of references neutralised.
size_t repairCharacterReferences(MorvelCharacter& character, const MvlString& path);

} // namespace mvl
