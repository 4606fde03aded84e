// The C entry points called from C reach the same library state as the C++ functions.
#include "mvlCore/mvlCoreC.h"

#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <gtest/gtest.h>

extern "C" mvlMemoryAllocator* useCoreDefaultAllocatorFromC(void);

namespace
{

TEST(CInterfaceTest, UseCoreDefaultAllocatorFromCInstallsTheCoreAllocator)
{
    ASSERT_EQ(mvl::getDefaultAllocator(), nullptr);
    mvl::MemoryAllocator* allocator = useCoreDefaultAllocatorFromC();
    EXPECT_EQ(allocator, mvl::getCoreDefaultAllocator());
    EXPECT_EQ(mvl::getDefaultAllocator(), allocator);
    mvl::setDefaultAllocator(nullptr);
}

} // namespace
