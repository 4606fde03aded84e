// Shared pieces of the asset-management tests: an initialised library, a log recorder and a
// scratch folder.
#pragma once

#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace mvltest
{

/// Records the log's messages from construction to destruction (loggers register themselves).
class LogRecorder : public mvl::ILogger
{
public:
    void trace(mvl::Log::Module, mvl::Log::Severity severity, const char* message, const char*, int,
               const char*) override
    {
        messages.push_back(message);
        severities.push_back(severity);
    }
    /// Messages that contain text.
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& message : messages)
            n += message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> messages;
    std::vector<mvl::Log::Severity> severities;
};

/// The library initialised around each test, and a scratch folder removed afterwards.
class AssetLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        char pattern[] = "/tmp/mvlAssetTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _folder = pattern;
    }
    void TearDown() override
    {
        for (const std::string& file : _files)
            std::remove(file.c_str());
        rmdir(_folder.c_str());
        mvl::finishCore();
    }
    /// A path in the scratch folder; the file is removed after the test.
    std::string path(const std::string& name)
    {
        _files.push_back(_folder + "/" + name);
        return _files.back();
    }
    /// Writes text to a file of the scratch folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& text)
    {
        std::string file = path(name);
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string _folder;
    std::vector<std::string> _files;
};

} // namespace mvltest
