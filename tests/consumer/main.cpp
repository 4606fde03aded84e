// Builds against the installed headers and library, as a host does: choose the allocator, start
// the library, use it, stop it.
#include "mvlCore/mvlCore.h"

#include <cstdio>

int main()
{
    if (mvlUseCoreDefaultAllocator() == nullptr)
        return 1;
    mvlInitCore();
    std::printf("%s\n", mvl::getCoreProductInformation().getCString());
    mvlFinishCore();
    return 0;
}
