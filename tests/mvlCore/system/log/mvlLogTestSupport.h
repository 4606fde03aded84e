// A logger that keeps every message it receives, for the log tests.
#pragma once

#include "mvlCore/system/log/mvlLogger.h"

#include <string>
#include <vector>

namespace mvltest
{

struct LoggedMessage
{
    mvl::Log::Module module;
    mvl::Log::Severity severity;
    std::string message, file;
    int line;
    std::string function;
};

/// Keeps the messages in arrival order. trace runs under the log's lock, so no lock of its own.
class RecordingLogger : public mvl::ILogger
{
public:
    void trace(mvl::Log::Module module, mvl::Log::Severity severity, const char* message,
               const char* file, int line, const char* function) override
    {
        messages.push_back({module, severity, message, file, line, function});
    }
    std::vector<LoggedMessage> messages;
};

} // namespace mvltest
