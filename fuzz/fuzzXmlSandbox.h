// A parser for the XML fuzzers whose last file lies in an empty directory, so that includes in an
// input resolve there rather than in the working directory or the file system's root.
#pragma once

#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{

inline mvl::XMLDataFileParser& sandboxedParser()
{
    static mvl::XMLDataFileParser* instance = []
    {
        char directory[] = "/tmp/fuzzXmlXXXXXX";
        if (mkdtemp(directory) == nullptr)
            abort();
        std::string base = std::string(directory) + "/base.xml";
        FILE* file = fopen(base.c_str(), "w");
        if (file == nullptr || fputs("<base/>", file) < 0 || fclose(file) != 0)
            abort();
        auto* created = new mvl::XMLDataFileParser();
        mvl::DataItem root;
        if (!created->read(base.c_str(), root))
            abort();
        return created;
    }();
    return *instance;
}

} // namespace fuzz
