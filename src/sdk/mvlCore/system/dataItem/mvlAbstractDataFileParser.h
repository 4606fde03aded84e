// Base of the data-file parsers: reading a file into a DataItem tree and writing one out.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/utils/mvlFileName.h"

namespace mvl
{

class DataItem;

/// Holds the name of the file last read, against which include elements are resolved.
class MVL_API AbstractDataFileParser
{
public:
    AbstractDataFileParser();
    /// Checks only that the file can be opened: a null or empty name logs "filename missing", a
    /// file that cannot be opened logs "Could not open file " + name. Nothing is read.
    AbstractDataFileParser(const char* fileName, DataItem& root);
    virtual ~AbstractDataFileParser();

    /// Reads the file into root; false, with the reason reported and root unchanged, when the
    /// file is rejected.
    virtual bool read(const char* fileName, DataItem& root) = 0;
    /// Writes root to the file: 0 on success, 1 when the file cannot be opened.
    virtual int write(const char* fileName, const DataItem& root) = 0;

    /// The file last read ("." and empty parts before any).
    const FileName& getFileName() const { return _fileName; }

protected:
    FileName _fileName;
};

} // namespace mvl
