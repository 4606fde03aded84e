// Demo host: sets up the library the way a host does and reports what the library offers.
#include "mvlCore/mvlCore.h"

#include <cstdio>

int main()
{
    char line[64];
    mvl::sprintfSafe(line, sizeof(line), "mvlCore demo: %s", "the library is linked");
    std::printf("%s\n", line);
    return 0;
}
