// Fuzzes the binary mapping loader: arbitrary bytes must give a mapping or the loader's code,
// never a crash, hang or leak; an accepted mapping must answer every query and save and load
// again. Seeds: the golden files of every version.
#include "fuzzMappingSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    mvl::GenericSpecificConverterMapping mapping;
    if (mapping.loadMapping(in) == 0)
        fuzz::exerciseLoadedMapping(mapping);
    return 0;
}
