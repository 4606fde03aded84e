// Loading several character files at once.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class MorvelCharacter;
class Progress;

/// Deletes the characters already in `characters` and fills it with the characters of the
/// ";"-separated `paths` that load, in order (empty paths are skipped). Each file that does not
/// load is logged as an error with the message for its code. The caller owns the characters.
/// `progress` (may be null) reports one phase per file, worth the file's size, with the file's
/// path as a message when it begins; it ends with a success at 1, also when files failed.
MVL_API void loadCharacterFiles(PODArray<MorvelCharacter*>& characters, const MvlString& paths,
                                Progress* progress = nullptr);

} // namespace mvl
