// Loading several character files at once, with one error message per file that fails.
#include "mvlCore/assetManagement/mvlAssetManagementUtils.h"

#include "mvlCore/animation/mvlFileProgressPrivate.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/utils/mvlFileDir.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

namespace mvl
{

void loadCharacterFiles(PODArray<MorvelCharacter*>& characters, const MvlString& paths,
                        Progress* progress)
{
    // The array owns its characters, so they are deleted before clear(); clearing first would lose
    // the pointers.
    for (MorvelCharacter* character : characters)
        delete character;
    characters.clear();
    Array<MvlString> list;
    split(paths, ";", list);
    // One phase per file, worth its size in kibibytes (at least 1).
    FileProgress files(progress);
    for (const MvlString& path : list)
    {
        if (path.empty())
            continue;
        // Example: a 3000-byte file gives 3000 / 1024 + 1 = 3, and an empty file still weighs 1.
        // The cap keeps the weight within unsigned int.
        const size_t kib = FileDir::size(path) / 1024 + 1;
        files.addPhase(path.c_str(), kib > 1000000 ? 1000000u : static_cast<unsigned int>(kib));
    }
    files.start();
    size_t phase = 0;
    // Empty pieces (from ";;" or a trailing ";") are skipped here as in the first loop, so `phase`
    // stays in step with the order of the addPhase calls.
    for (const MvlString& path : list)
    {
        if (path.empty())
            continue;
        files.message(path.c_str());
        MorvelCharacter* character = new MorvelCharacter();
        int code = character->loadCharacterFile(path, nullptr, files.phase(phase++));
        if (code == 0)
        {
            characters.push_back(character);
            continue;
        }
        // A character that fails to load is deleted here and never reaches the caller's array.
        delete character;
        MVL_LOG_ERROR("Failed to open character file '" << path << "'. "
                                                        << describeCharacterLoadCode(code));
    }
    files.succeed();
}

} // namespace mvl
