// Fuzzes the binary mapping loader: arbitrary bytes must give a mapping or the loader's code,
// never a crash, hang or leak, and a progress that ends cleanly; an accepted mapping must answer
// every query and save and load again. Seeds: the golden files of every version.
#include "fuzzMappingSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <cstdint>
#include <cstdlib>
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
    // The load's progress ends cleanly whatever the input: at 1 exactly when it succeeded.
    mvl::SmartPointer<mvl::Progress> progress = new mvl::Progress("load");
    const int code = mapping.loadMapping(in, progress.get());
    const bool succeeded =
        progress->getCurrentEvent().getType() == mvl::ProgressEvent::Type::Succeeded;
    if (progress->isRunning() || progress->getChildCount() != 0 || (code == 0) != succeeded ||
        (code == 0 && progress->getProgress() != 1.0f))
        std::abort();
    if (code == 0)
        fuzz::exerciseLoadedMapping(mapping);
    return 0;
}
