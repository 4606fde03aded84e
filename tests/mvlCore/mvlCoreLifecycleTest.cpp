// Library start and shutdown: reference counting, the state each call builds or releases, a
// fresh start after a full shutdown, the C entry points and the product information texts.
#include "mvlCore/mvlCoreLifecycle.h"

#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace
{

using mvl::getInitCoreCount;

/// What an initialised library has and an uninitialised one has not.
void expectInitialised(bool initialised)
{
    // Each check is compared against the flag, so the same six checks prove both the set-up and
    // the released state.
    EXPECT_EQ(mvl::RTTI::isRegistryAllocated(), initialised);
    EXPECT_EQ(mvl::getRNG() != nullptr, initialised);
    EXPECT_EQ(mvl::getLog() != nullptr, initialised);
    EXPECT_EQ(mvl::getRTTIAllocator() != nullptr, initialised);
    EXPECT_EQ(mvl::getStringAllocator() != nullptr, initialised);
    EXPECT_EQ(mvl::ReferenceCounter::_rtti != nullptr, initialised);
}

TEST(CoreLifecycleTest, OnlyTheOutermostPairDoesWork)
{
    // initCore needs a default allocator (see InitialisingWithoutDefaultAllocatorStops), so one is
    // installed first.
    mvl::useCoreDefaultAllocator();
    expectInitialised(false);
    mvl::initCore();
    expectInitialised(true);
    mvl::initCore();
    EXPECT_EQ(getInitCoreCount(), 2);
    mvl::finishCore();
    EXPECT_EQ(getInitCoreCount(), 1);
    expectInitialised(true);
    mvl::finishCore();
    EXPECT_EQ(getInitCoreCount(), 0);
    expectInitialised(false);
    // More finishCore calls than initCore calls are ignored.
    mvl::finishCore();
    EXPECT_EQ(getInitCoreCount(), 0);
}

TEST(CoreLifecycleTest, RestartGivesAFreshLibrary)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    // The first three values of the generator seeded with 0. Seeing them again after a restart
    // proves the generator was recreated.
    const unsigned int firstNumbers[3] = {1389714085u, 190512437u, 792236180u};
    for (unsigned int expected : firstNumbers)
        EXPECT_EQ(mvl::getRNG()->rand(), expected);
    mvl::RTTI* referenceCounter = mvl::ReferenceCounter::_rtti;
    ASSERT_NE(referenceCounter, nullptr);
    // initCore registers ReferenceCounter's type information with at least one reference held.
    EXPECT_GE(referenceCounter->_refCount, 1);
    mvl::finishCore();

    mvl::initCore();
    expectInitialised(true);
    // A new generator, seeded with 0 again.
    for (unsigned int expected : firstNumbers)
        EXPECT_EQ(mvl::getRNG()->rand(), expected);
    ASSERT_NE(mvl::ReferenceCounter::_rtti, nullptr);
    EXPECT_STREQ(mvl::ReferenceCounter::_rtti->_typeName, "mvl::ReferenceCounter");
    // The type ID is a fixed Uuid looked up by name, so it is the same after every restart.
    EXPECT_EQ(mvl::RTTI::getTypeID("mvl::ReferenceCounter"),
              mvl::Uuid("f6d44596-134b-406d-804e-3eb0e5326a0e"));
    mvl::finishCore();
}

TEST(CoreLifecycleTest, CEntryPointsDriveTheSameState)
{
    // The C call installs the default allocator and returns it, so both getters must return that
    // pointer.
    mvlMemoryAllocator* allocator = mvlUseCoreDefaultAllocator();
    EXPECT_EQ(allocator, mvl::getCoreDefaultAllocator());
    EXPECT_EQ(mvl::getDefaultAllocator(), allocator);
    mvlInitCore();
    expectInitialised(true);
    mvlFinishCore();
    expectInitialised(false);
}

TEST(CoreLifecycleTest, InitialisingWithoutDefaultAllocatorStops)
{
    // With no default allocator, initCore trips an assertion and stops with SIGTRAP. The expected
    // message is a regular expression, so its parentheses are escaped.
    EXPECT_EXIT(
        {
            mvl::setDefaultAllocator(nullptr);
            mvl::initCore();
        },
        testing::KilledBySignal(SIGTRAP),
        "mvlCore.cpp\\([0-9]+\\) : initCore\n\nMorvel assert failed: "
        "mvl::getDefaultAllocator\\(\\) != NULL");
}

TEST(ProductInformationTest, ComposedTexts)
{
    EXPECT_STREQ(mvl::ProductInformation::getDefaultUnknown().getCString(),
                 "Unknown - 0.0.0.0 - Release Unknown of Unknown - Unknown");
    // The core text's prefix is 53 characters long, so a size above 54 means at least two
    // characters follow it.
    std::string core = mvl::getCoreProductInformation().getCString();
    EXPECT_EQ(core.rfind("MorvelCore - 5.0.4.0 - Release 5.0.4 of 2016/03/30 - ", 0), 0u);
    EXPECT_GT(core.size(), 54u);
    EXPECT_EQ(&mvl::getCoreProductInformation(), &mvl::getCoreProductInformation());

    mvl::ProductInformation plain("Tool", "", 1, 2, 3, 4, "1.2", "2020/01/01");
    // With an empty second argument the trailing " - " part is left out. Null strings are printed
    // as empty.
    EXPECT_STREQ(plain.getCString(), "Tool - 1.2.3.4 - Release 1.2 of 2020/01/01");
    mvl::ProductInformation none(nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_STREQ(none.getCString(), " - 0.0.0.0 - Release  of ");
}

TEST(ProductInformationTest, LongTextsAreTruncated)
{
    // Each 300-character field is cut to 255 characters. Four such fields plus separators exceed
    // 1023 characters, so the composed text is cut at 1023.
    std::string longText(300, 'd');
    mvl::ProductInformation info(longText.c_str(), longText.c_str(), 1, 2, 3, 4, longText.c_str(),
                                 longText.c_str());
    EXPECT_EQ(std::string(info._description), std::string(255, 'd'));
    EXPECT_EQ(std::string(info._name).size(), 255u);
    std::string composed = info.getCString();
    EXPECT_EQ(composed.size(), 1023u);
    EXPECT_EQ(composed.rfind(std::string(255, 'd') + " - 1.2.3.4 - Release ", 0), 0u);
}

} // namespace
