// Every type the initialised library registers, with its identifier, against the checked-in
// table: type names and identifiers are written into files and must never change by accident.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{

TEST(ReflectedTypesTest, RegistryMatchesTheCheckedInTable)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    std::map<std::string, std::string> byName;
    // Each record must be found again through its own name, and no two records may share a name.
    const auto& records = mvl::RTTI::getTypeIDToRTTI();
    for (auto entry = records.begin(); entry != records.end(); ++entry)
    {
        const mvl::RTTI* record = entry->value();
        EXPECT_EQ(mvl::RTTI::getTypeID(record->_typeName), record->_typeID) << record->_typeName;
        EXPECT_TRUE(byName.emplace(record->_typeName, record->_typeID.getString().c_str()).second)
            << "two records named " << record->_typeName;
    }
    // The core is finished before the file is opened, so a failed ASSERT on the file does not
    // leave it initialised.
    mvl::finishCore();
    std::string actual;
    // The map orders the lines by type name, each as the identifier, a space and the name.
    for (const auto& entry : byName)
        actual += entry.second + " " + entry.first + "\n";

    std::ifstream file(MVL_TEST_DATA_DIR "/inspection/reflectedTypes.txt");
    ASSERT_TRUE(file.is_open());
    std::string expected;
    std::string line;
    // Blank lines and lines starting with '#' are skipped, so the file may carry comments.
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#')
            expected += line + "\n";
    EXPECT_EQ(actual, expected) << "registered now (by type name):\n" << actual;
}

TEST(ReflectedTypesTest, LibraryClassesHaveTheirFixedIdentifiers)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    std::ifstream file(MVL_TEST_DATA_DIR "/inspection/libraryClasses.txt");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int listed = 0;
    int registered = 0;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        ++listed;
        // Each line holds the identifier text, one separator character and then the class name.
        std::string name = line.substr(mvl::Uuid::TextLength + 1);
        mvl::Uuid id(line.substr(0, mvl::Uuid::TextLength).c_str());
        const mvl::RTTI* record = mvl::RTTI::getRTTI(id);
        const mvl::Uuid& idOfName = mvl::RTTI::getTypeID(name.c_str());
        // A class not built yet has neither; a built one has both, matching, counted.
        EXPECT_EQ(record != nullptr, !idOfName.isNull()) << name;
        if (record == nullptr)
            continue;
        ++registered;
        EXPECT_STREQ(record->_typeName, name.c_str());
        EXPECT_EQ(idOfName, id) << name;
        EXPECT_GE(record->_refCount, 1) << name;
    }
    // The counts are checked after the core is finished, so a failure here leaves no registrations
    // behind.
    mvl::finishCore();
    // The table must list exactly 58 classes, and at least one of them must be registered.
    EXPECT_EQ(listed, 58);
    EXPECT_GE(registered, 1);
}

} // namespace
