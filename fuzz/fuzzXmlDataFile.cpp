// Fuzzes the XML data-file reader: arbitrary bytes must give a tree or a rejection, never a
// crash, hang or leak; an accepted tree printed and read again gives the same tree.
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{

// A parser whose last file lies in an empty directory, so that includes in the input resolve
// there rather than in the working directory.
mvl::XMLDataFileParser& parser()
{
    static mvl::XMLDataFileParser* instance = []
    {
        char directory[] = "/tmp/fuzzXmlDataFileXXXXXX";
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mvl::XMLDataFileParser& parser = ::parser();
    mvl::DataItem root;
    if (!parser.readFromBuffer(reinterpret_cast<const char*>(data), size, root))
        return 0;
    if (root.getChildrenCount() == 0 && root.getAttributesCount() == 0)
        return 0; // writing such an item is a caller error
    std::ostringstream first;
    parser.writeToBuffer(first, root);
    mvl::DataItem again;
    if (!parser.readFromBuffer(first.str().c_str(), again))
        abort();
    std::ostringstream second;
    parser.writeToBuffer(second, again);
    if (first.str() != second.str())
        abort();
    return 0;
}
