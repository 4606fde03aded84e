// Loading several character files at once, with one error message per file that fails.
#include "mvlCore/assetManagement/mvlAssetManagementUtils.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

namespace mvl
{

namespace
{

const char* failureReason(int code)
{
    switch (code)
    {
    case 1:
        return "The file does not exist!";
    case 2:
        return "The file version is incorrect!";
    case 3:
        return "The file is invalid!";
    default:
        return "The skeleton description is invalid!";
    }
}

} // namespace

void loadCharacterFiles(PODArray<MorvelCharacter*>& characters, const MvlString& paths)
{
    for (MorvelCharacter* character : characters)
        delete character;
    characters.clear();
    Array<MvlString> list;
    split(paths, ";", list);
    for (const MvlString& path : list)
    {
        if (path.empty())
            continue;
        MorvelCharacter* character = new MorvelCharacter();
        int code = character->loadCharacterFile(path, nullptr);
        if (code == 0)
        {
            characters.push_back(character);
            continue;
        }
        delete character;
        MVL_LOG_ERROR("Failed to open character file '" << path << "'. " << failureReason(code));
    }
}

} // namespace mvl
