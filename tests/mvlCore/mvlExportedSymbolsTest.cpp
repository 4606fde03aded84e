// The C entry points libmvlCore.so exports are exactly the checked-in list: a symbol added or
// lost shows up here before a host finds out.
#include "mvlCore/mvlCoreC.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> exportedCSymbols(const std::string& library)
{
    std::vector<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr)
    {
        // "<address> <type> <name>": C symbols are not mangled, so they start with "mvl".
        std::string text(line);
        size_t nameStart = text.find_last_of(' ');
        std::string name = text.substr(nameStart + 1);
        name.erase(name.find_last_not_of("\r\n") + 1);
        if (name.rfind("mvl", 0) == 0)
            names.push_back(name);
    }
    pclose(pipe);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> expectedSymbols()
{
    std::vector<std::string> names;
    std::ifstream file(MVL_TEST_DATA_DIR "/mvlCore/exportedCSymbols.txt");
    std::string line;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportedSymbolsTest, CEntryPointsMatchTheCheckedInList)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&mvlInitCore), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    std::vector<std::string> exported = exportedCSymbols(info.dli_fname);
    std::vector<std::string> expected = expectedSymbols();
    ASSERT_FALSE(expected.empty());
    std::string actual;
    for (const std::string& name : exported)
        actual += name + "\n";
    EXPECT_EQ(exported, expected) << "exported by " << info.dli_fname << ":\n" << actual;
}

} // namespace
