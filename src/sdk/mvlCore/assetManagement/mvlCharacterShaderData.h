// Per-entity shader values: a value for every shader attribute of an entity's character, taken
// from the simulation or drawn from a seeded generator, kept as text.
#pragma once

#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class AssetAssociations;
class MorvelCharacter;
class RandomNumberGenerator;
class ShaderOverride;

/// One list of shader values per entity, in entity order; an entity's list has one text per
/// shader attribute of its character, at the attribute's index. Skipped entities have an empty
/// list.
using ShaderAssetDataContainer = Array<Array<MvlString>>;

/// Fills an empty out with the shader values of every entity of assoc, in entity order; when out
/// is not empty it is left untouched (values are computed once: clear it to compute again).
///
/// Entities with a negative identifier or an invalid (or null) character get an empty list;
/// the others one value per shader attribute of their character. A file-name attribute gives
/// its "fileName". An integer, float or vector attribute whose "useRandomValue" is false takes
/// the simulation value named by its "ppAttr" among floatNames (vectorNames for vectors), at the
/// position of the entity among the entities processed; when the name is missing, a warning is
/// logged and the random rule applies. Random values come from a generator private to this call,
/// seeded with assoc's rngSeed and drawn in entity order, then attribute order (see
/// drawShaderAttributeValue), so that equal inputs give equal values, also on several threads
/// at once. overrides then replace whole lists (an index outside out is ignored).
///
/// Names are zero-terminated in buffers of 256 characters; the counts may be 0 with null
/// pointers. A simulation value beyond the integer range is written as the nearest limit, NaN
/// as 0.
MVL_API void computeCharacterShaderData(ShaderAssetDataContainer& out,
                                        const AssetAssociations& assoc,
                                        const PODArray<MorvelCharacter*>& characters, unsigned nf,
                                        const char (*floatNames)[256], const float** floatValues,
                                        unsigned nv, const char (*vectorNames)[256],
                                        const float (**vectorValues)[3],
                                        const Array<ShaderOverride>& overrides);

/// out becomes the text of a value drawn by the attribute's random rule, from generator: one draw
/// for an integer or a float, three (x, y, z) for a vector, none for a file name (its "fileName")
/// or an unknown type (""). See README.md in this folder for the formulas and the text forms.
/// A minimum or maximum text that holds no number counts as 0 (with a warning).
MVL_API void drawShaderAttributeValue(MvlString& out, const ShaderAttribute& attribute,
                                      RandomNumberGenerator& generator);

/// The float notation of shader values: six significant digits, as a default-formatted stream
/// writes them (0.25, 1e+06, -3.5e-05), independent of the locale.
MVL_API void formatShaderFloat(MvlString& out, float value);

} // namespace mvl
