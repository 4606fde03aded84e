// Base of the data-file parsers.
#include "mvlCore/system/dataItem/mvlAbstractDataFileParser.h"

#include "mvlCore/system/log/mvlLog.h"

#include <cstdio>

namespace mvl
{

AbstractDataFileParser::AbstractDataFileParser() = default;

AbstractDataFileParser::AbstractDataFileParser(const char* fileName, DataItem& root)
{
    (void)root;
    // The null test comes first, so fileName[0] is never read through a null pointer.
    if (fileName == nullptr || fileName[0] == '\0')
    {
        MVL_LOG_ERROR("filename missing");
        return;
    }
    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
    {
        MVL_LOG_ERROR("Could not open file " << fileName);
        return;
    }
    // The file is closed at once, so no handle outlives the constructor; _fileName is left as
    // default-constructed on every path.
    fclose(file);
}

AbstractDataFileParser::~AbstractDataFileParser() = default;

} // namespace mvl
