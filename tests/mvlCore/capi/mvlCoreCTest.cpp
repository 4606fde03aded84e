// The C entry points called from C reach the same library state as the C++ functions.
#include "mvlCore/mvlCoreC.h"

#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <gtest/gtest.h>

extern "C" mvlMemoryAllocator* useCoreDefaultAllocatorFromC(void);
extern "C" int configureLogFromC(int verbosity);
extern "C" int getLegacyVerbosityFromC(void);
extern "C" int callbackCallsSeenFromC(void);

namespace
{

TEST(CInterfaceTest, UseCoreDefaultAllocatorFromCInstallsTheCoreAllocator)
{
    // The test needs no default allocator on entry; resetting it to null at the end keeps that
    // true for later tests in the same process.
    ASSERT_EQ(mvl::getDefaultAllocator(), nullptr);
    mvl::MemoryAllocator* allocator = useCoreDefaultAllocatorFromC();
    EXPECT_EQ(allocator, mvl::getCoreDefaultAllocator());
    EXPECT_EQ(mvl::getDefaultAllocator(), allocator);
    mvl::setDefaultAllocator(nullptr);
}

TEST(CInterfaceTest, LogVerbosityAndCallbackFromC)
{
    EXPECT_EQ(configureLogFromC(mvlLogSeverityDebug), 0); // no log before initialisation
    EXPECT_EQ(getLegacyVerbosityFromC(), -1);

    mvl::allocateLog();
    // With a log allocated the helper returns 2 instead of 0, and the verbosity set from C reads
    // back the same through the C helper and the C++ log.
    EXPECT_EQ(configureLogFromC(mvlLogSeverityDebug), 2);
    EXPECT_EQ(getLegacyVerbosityFromC(), mvlLogSeverityDebug);
    EXPECT_EQ(mvl::getLog()->getVerbosity(mvl::Log::Legacy), mvl::Log::Debug);
    EXPECT_EQ(mvlSetLogVerbosity(7, 0), 0);
    EXPECT_EQ(mvlGetLogVerbosity(-1), -1);

    MVL_LOG(mvl::Log::Legacy, mvl::Log::Debug, "reaches the C callback");
    EXPECT_EQ(callbackCallsSeenFromC(), 1);
    // Clearing the callback through the C API returns 1; the error logged after that must leave
    // the C-side count at 1.
    EXPECT_EQ(mvlSetLogCallback(nullptr, nullptr), 1);
    MVL_LOG_ERROR("no callback any more");
    EXPECT_EQ(callbackCallsSeenFromC(), 1);
    mvl::deallocateLog();
}

} // namespace
