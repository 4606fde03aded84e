// Fuzzes the XML data-file reader: arbitrary bytes must give a tree or a rejection, never a
// crash, hang or leak; an accepted tree printed and read again gives the same tree.
#include "fuzzXmlSandbox.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mvl::XMLDataFileParser& parser = fuzz::sandboxedParser();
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
