// Fuzzes the XML mapping loader: arbitrary bytes read as a mapping document must give a mapping
// or the loader's code, never a crash, hang or leak; an accepted mapping must answer every query
// and save and load again. Seeds: the golden files of every version.
#include "fuzzMappingSupport.h"
#include "fuzzXmlSandbox.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mvl::XMLStream stream;
    if (!fuzz::sandboxedParser().readFromBuffer(reinterpret_cast<const char*>(data), size,
                                                stream._root))
        return 0;
    mvl::GenericSpecificConverterMapping mapping;
    if (mapping.loadMappingXMLStream(stream, stream._root) == 0)
        fuzz::exerciseLoadedMapping(mapping);
    return 0;
}
