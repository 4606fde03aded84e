// Builds against the installed headers and library, as a host does.
#include "mvlCore/mvlCore.h"

#include <cstdio>

int main()
{
    char text[16];
    mvl::strcpySafe(text, sizeof(text), "installed mvlCore works");
    std::printf("%s\n", text);
    return 0;
}
