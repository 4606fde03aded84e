// The global text log: verbosity, logger order, the three logger formats and assertion texts.
#include "mvlCore/system/log/mvlLog.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/utils/mvlFileDir.h"
#include "mvlLogTestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using mvl::Log;
using mvltest::RecordingLogger;

// Each test gets a fresh global log and frees it afterwards. Loggers built inside a test join this
// log when constructed and leave it when destroyed.
class LogTest : public testing::Test
{
protected:
    void SetUp() override { mvl::allocateLog(); }
    void TearDown() override { mvl::deallocateLog(); }
};

/// Collects the texts a callback receives.
struct CallbackSink
{
    // Each text is copied into a string, so the sink keeps nothing that points at the callback's
    // buffer.
    std::vector<std::string> texts;
    static void receive(const char* text, void* userData)
    {
        static_cast<CallbackSink*>(userData)->texts.push_back(text);
    }
};

// Reads in binary so that newlines come back unchanged; a file that cannot be opened gives an
// empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appending the process id keeps test processes that run at once from sharing a file.
std::string scratchFile(const char* name)
{
    return std::string(testing::TempDir()) + name + std::to_string(getpid());
}

TEST_F(LogTest, DefaultVerbosityPassesInfoAndDropsDebugUnformatted)
{
    RecordingLogger a, b;
    int formatted = 0;
    // Counts how often a message expression is evaluated; count() appears only in messages meant
    // to be filtered.
    auto count = [&formatted]
    {
        ++formatted;
        return "x";
    };
    // At the default verbosity Info, a Debug message is rejected before its stream expression
    // runs.
    MVL_LOG_DEBUG("debug " << count());
    MVL_LOG_INFO("info " << 42);
    MVL_LOG(Log::Legacy, Log::Warning, "legacy " << 1.5);
    // The counter staying at 0 shows that the Debug message was never built.
    EXPECT_EQ(formatted, 0); // the filtered message was never built
    ASSERT_EQ(a.messages.size(), 2u);
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(a.messages[0].message, "info 42");
    EXPECT_EQ(a.messages[0].severity, Log::Info);
    EXPECT_EQ(a.messages[0].module, Log::Core);
    EXPECT_EQ(a.messages[0].file, __FILE__);
    // The function field is the name of the gtest method that holds the test body.
    EXPECT_EQ(a.messages[0].function, "TestBody");
    EXPECT_EQ(a.messages[1].message, "legacy 1.5");
    EXPECT_EQ(a.messages[1].module, Log::Legacy);

    // Raising one module's verbosity leaves the other alone.
    EXPECT_TRUE(mvl::setLogVerbosity(Log::Core, Log::Debug));
    EXPECT_EQ(mvl::getLogVerbosity(Log::Core), Log::Debug);
    EXPECT_EQ(mvl::getLogVerbosity(Log::Legacy), Log::Info);
    MVL_LOG_DEBUG("debug " << count());
    MVL_LOG(Log::Legacy, Log::Debug, "legacy debug " << count());
    // Only the Core debug message was built, because Legacy is still at Info; the count goes from
    // 0 to 1.
    EXPECT_EQ(formatted, 1);
    // Hosts may also write the member directly; -1 silences a module.
    mvl::getLog()->_verbosity[Log::Core] = -1;
    MVL_LOG_ERROR("silenced " << count());
    EXPECT_EQ(formatted, 1);
    // The three messages are "info 42", "legacy 1.5" and the Core debug message.
    EXPECT_EQ(a.messages.size(), 3u);
}

TEST_F(LogTest, UnknownModulesAreDisabledAndTheirVerbosityIsIgnored)
{
    RecordingLogger logger;
    Log* log = mvl::getLog();
    // Every value from kModuleCount upward and every negative one is outside the verbosity table.
    const int32_t unknown[] = {Log::kModuleCount, -1, 1000, INT32_MIN, INT32_MAX};
    for (int32_t value : unknown)
    {
        SCOPED_TRACE(value);
        const Log::Module module = static_cast<Log::Module>(value);
        for (int severity = Log::Error; severity <= Log::Debug; ++severity)
            EXPECT_FALSE(log->isEnabled(module, static_cast<Log::Severity>(severity)));
        // Setting the verbosity of an unknown module is ignored, and reading it gives -1, as for a
        // disabled module.
        log->setVerbosity(module, Log::Debug);
        EXPECT_EQ(log->getVerbosity(module), -1);
        EXPECT_FALSE(mvl::setLogVerbosity(module, Log::Debug));
        EXPECT_EQ(mvl::getLogVerbosity(module), -1);
        MVL_LOG(module, Log::Error, "to no module");
    }
    // Nothing was written beside the table: the known modules and the loggers are as they were.
    EXPECT_EQ(log->getVerbosity(Log::Core), Log::Info);
    EXPECT_EQ(log->getVerbosity(Log::Legacy), Log::Info);
    // Only the one RecordingLogger is registered.
    EXPECT_EQ(log->getLoggerCount(), 1u);
    EXPECT_TRUE(logger.messages.empty());
    MVL_LOG_INFO("still delivered");
    EXPECT_EQ(logger.messages.size(), 1u);
}

TEST_F(LogTest, LoggersReceiveInCreationOrderAndLeaveWhenDestroyed)
{
    std::vector<std::string> order;
    // A local logger that appends its own name to a shared list each time it receives a message.
    struct Named : mvl::ILogger
    {
        Named(const char* name, std::vector<std::string>& order) : _name(name), _order(order) {}
        void trace(Log::Module, Log::Severity, const char*, const char*, int, const char*) override
        {
            _order.push_back(_name);
        }
        const char* _name;
        std::vector<std::string>& _order;
    };
    auto first = std::make_unique<Named>("first", order);
    Named second("second", order);
    Named third("third", order);
    // Loggers receive messages in the order they were constructed. After first is destroyed, only
    // second and third receive.
    MVL_LOG_WARNING("one");
    first.reset();
    MVL_LOG_WARNING("two");
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "second", "third"}));

    // Removal takes the first occurrence only and ignores unknown loggers.
    Log* log = mvl::getLog();
    // Adding second again appends a second registration, giving the order third, second, second…
    // in practice second, third, second.
    log->addLogger(&second);
    EXPECT_EQ(log->getLoggerCount(), 3u);
    // Only the first registration of second is removed, leaving third then second. A pointer that
    // was never registered changes nothing.
    log->removeLogger(&second);
    log->removeLogger(reinterpret_cast<mvl::ILogger*>(&order));
    order.clear();
    MVL_LOG_WARNING("three");
    EXPECT_EQ(order, (std::vector<std::string>{"third", "second"}));
    // Afterwards only third is registered. The removal that second's destructor makes later finds
    // nothing, which removal ignores.
    log->removeLogger(&second); // the remaining registration goes with the destructor
}

// The console format is "file(line) : function", a newline, a tab, then "[TAG] - message" and a
// blank line. A severity outside the four known ones gets no tag.
TEST_F(LogTest, ConsoleLoggerWritesPlaceTagAndMessageToStandardError)
{
    mvl::ConsoleLogger console;
    struct Case
    {
        Log::Severity severity;
        const char* expected;
    } cases[] = {
        {Log::Error, "src/a.cpp(12) : load\n\t[ERROR] - bad file\n\n"},
        {Log::Warning, "src/a.cpp(12) : load\n\t[WARNING] - bad file\n\n"},
        {Log::Info, "src/a.cpp(12) : load\n\t[INFO] - bad file\n\n"},
        {Log::Debug, "src/a.cpp(12) : load\n\t[DEBUG] - bad file\n\n"},
        {static_cast<Log::Severity>(7), "src/a.cpp(12) : load\n\tbad file\n\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.severity));
        // Capture has to begin before trace runs; GetCapturedStderr ends it and returns the text.
        testing::internal::CaptureStderr();
        // Calling trace on the log directly skips the verbosity check done by the macros, which is
        // why the Debug case is printed at the default Info.
        mvl::getLog()->trace(Log::Core, c.severity, "bad file", "src/a.cpp", 12, "load");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(LogTest, FileLoggerOverwritesOrAppends)
{
    const std::string path = scratchFile("mvlFileLogger");
    {
        // The temporary stream writes the line and closes at the end of the statement, before the
        // logger opens the file.
        std::ofstream(path) << "earlier\n";
        // Append keeps the existing line. With the default flush mode, each message is on disk as
        // soon as it is written.
        mvl::FileLogger logger(path.c_str(), mvl::FileLogger::Append);
        EXPECT_TRUE(logger.isOpen());
        mvl::getLog()->trace(Log::Core, Log::Warning, "kept", "f.cpp", 3, "fn");
        // Flushed after each message: readable while the logger lives.
        EXPECT_EQ(readFile(path), "earlier\nf.cpp(3) : fn\n\tWARNING: kept\n");
    }
    {
        // Overwrite empties the file when it opens. With NoFlush the text is checked only after
        // the logger is destroyed.
        mvl::FileLogger logger(path.c_str(), mvl::FileLogger::Overwrite, mvl::FileLogger::NoFlush);
        EXPECT_EQ(readFile(path), "");
        const Log::Severity severities[] = {Log::Error, Log::Info, Log::Debug};
        for (Log::Severity severity : severities)
            mvl::getLog()->trace(Log::Core, severity, "m", "g.cpp", 9, "h");
    }
    // The file format differs from the console's: a tab, then "SEVERITY: message", with no
    // brackets and no blank line. Debug is written because trace was called directly.
    EXPECT_EQ(readFile(path), "g.cpp(9) : h\n\tERROR: m\ng.cpp(9) : h\n\tINFO: m\n"
                              "g.cpp(9) : h\n\tDEBUG: m\n");
    std::remove(path.c_str());
}

TEST_F(LogTest, FileLoggerThatCannotOpenStaysRegisteredAndWritesNothing)
{
    RecordingLogger witness;
    // The open fails, but the logger still registers, so the count is 2. It reports an Error
    // naming the path, which the witness receives.
    mvl::FileLogger logger("/nonexistent-dir/x.log");
    EXPECT_FALSE(logger.isOpen());
    EXPECT_EQ(mvl::getLog()->getLoggerCount(), 2u);
    ASSERT_EQ(witness.messages.size(), 1u);
    EXPECT_EQ(witness.messages[0].severity, Log::Error);
    EXPECT_NE(witness.messages[0].message.find("/nonexistent-dir/x.log"), std::string::npos);
    // The witness now holds two messages, the open error and "lost"; the closed file logger writes
    // nothing.
    MVL_LOG_ERROR("lost");
    EXPECT_EQ(witness.messages.size(), 2u);
}

TEST_F(LogTest, CallbackLoggerForwardsTaggedTextWithTheUserValue)
{
    CallbackSink sink;
    // Until a callback is set, this logger drops what it receives.
    mvl::CallbackLogger logger;
    MVL_LOG_ERROR("ignored without a callback");
    logger.setCallback(&CallbackSink::receive, &sink);
    const Log::Severity severities[] = {Log::Error, Log::Warning, Log::Info};
    for (Log::Severity severity : severities)
        MVL_LOG(Log::Core, severity, "text " << 1);
    // A null file and a null function are accepted. The callback text carries only the tag and the
    // message, e.g. "Morvel [DEBUG] - text 2\n".
    mvl::getLog()->trace(Log::Core, Log::Debug, "text 2", nullptr, 0, nullptr);
    logger.setCallback(nullptr, nullptr);
    MVL_LOG_ERROR("ignored again");
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"Morvel [ERROR] - text 1\n", "Morvel [WARNING] - text 1\n",
                                        "Morvel [INFO] - text 1\n", "Morvel [DEBUG] - text 2\n"}));
}

TEST_F(LogTest, HostCallbackThroughTheLibraryOwnedLogger)
{
    CallbackSink first, second;
    Log* log = mvl::getLog();
    // The first call creates a logger owned by the library. The second only changes its callback
    // and user value, so the count stays 1 and only second hears the warning.
    EXPECT_TRUE(mvl::setLogCallback(&CallbackSink::receive, &first));
    EXPECT_TRUE(mvl::setLogCallback(&CallbackSink::receive, &second)); // replaces, no second logger
    EXPECT_EQ(log->getLoggerCount(), 1u);
    MVL_LOG_WARNING("w");
    EXPECT_TRUE(first.texts.empty());
    EXPECT_EQ(second.texts, std::vector<std::string>{"Morvel [WARNING] - w\n"});
    // A null callback destroys the owned logger, and the count drops to 0.
    EXPECT_TRUE(mvl::setLogCallback(nullptr, nullptr));
    EXPECT_EQ(log->getLoggerCount(), 0u);
    // Left set on purpose: deallocateLog must free it (the sanitizer build checks for leaks).
    EXPECT_TRUE(mvl::setLogCallback(&CallbackSink::receive, &first));
}

TEST_F(LogTest, AssertionAndExitTextsReachTheLog)
{
    RecordingLogger logger;
    CallbackSink sink;
    mvl::setLogCallback(&CallbackSink::receive, &sink);
    testing::internal::CaptureStderr();
    // Called directly, the report functions print and log without ending the process.
    mvl::assertFailedOutput("count > 0", "mvlThing.cpp", "grow", 31, "count %d", -1);
    mvl::exitOutput("mvlThing.cpp", "read", 32, "not implemented");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(logger.messages[0].message,
              "mvlThing.cpp(31) : grow\n\nMorvel assert failed: count > 0\ncount -1");
    EXPECT_EQ(logger.messages[0].severity, Log::Error);
    // The file, line and function fields name the report function itself; the asserting code's
    // place appears only inside the text.
    EXPECT_EQ(logger.messages[0].file, "mvlAssert");
    EXPECT_EQ(logger.messages[0].line, 45);
    EXPECT_EQ(logger.messages[0].function, "assertFailedOutput");
    EXPECT_EQ(logger.messages[1].message,
              "mvlThing.cpp(32) : read\n\nMorvel exit:\nnot implemented");
    EXPECT_EQ(logger.messages[1].line, 76);
    EXPECT_EQ(logger.messages[1].function, "exitOutput");
    ASSERT_EQ(sink.texts.size(), 2u);
    // The callback receives the same text behind the Error tag.
    EXPECT_EQ(sink.texts[0].rfind("Morvel [ERROR] - mvlThing.cpp(31) : grow\n", 0), 0u);

    // Not below module Core's verbosity Error.
    mvl::setLogVerbosity(Log::Core, -1);
    testing::internal::CaptureStderr();
    // A null format is accepted and adds no formatted text.
    mvl::assertFailedOutput("x", "f", "g", 1, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Morvel assert failed: x"),
              std::string::npos);
    EXPECT_EQ(logger.messages.size(), 2u);
}

TEST_F(LogTest, SameContentOnAMissingFileIsReportedInTheLog)
{
    CallbackSink sink;
    mvl::setLogCallback(&CallbackSink::receive, &sink);
    testing::internal::CaptureStderr();
    // Comparing missing files fails an assertion inside sameContent. Its report reaches the log as
    // an Error, and the call returns false without ending the process.
    EXPECT_FALSE(mvl::FileDir::sameContent(mvl::MvlString("/nonexistent/a"),
                                           mvl::MvlString("/nonexistent/b")));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(sink.texts.size(), 1u);
    // Only the text around the line number is checked.
    EXPECT_EQ(sink.texts[0].rfind("Morvel [ERROR] - mvlFileDir(", 0), 0u);
    EXPECT_NE(sink.texts[0].find(") : sameContent\n\nMorvel assert failed: exist(filePath1)\n"),
              std::string::npos);
}

// No fixture here: the test manages the log itself.
TEST(LogLifetimeTest, LogExistsOnlyBetweenAllocateAndDeallocate)
{
    EXPECT_EQ(mvl::getLog(), nullptr);
    // Without a log, setters return false, getters return -1 and logging does nothing.
    EXPECT_FALSE(mvl::setLogVerbosity(Log::Core, Log::Debug));
    EXPECT_EQ(mvl::getLogVerbosity(Log::Core), -1);
    EXPECT_FALSE(mvl::setLogCallback(&CallbackSink::receive, nullptr));
    MVL_LOG_ERROR("no log: nothing happens");

    mvl::allocateLog();
    ASSERT_NE(mvl::getLog(), nullptr);
    // allocateLog also installs an assertion log handler, and deallocateLog removes it.
    EXPECT_NE(mvl::getAssertLogHandler(), nullptr);
    EXPECT_EQ(mvl::getLogVerbosity(Log::Core), Log::Info);
    // setLogVerbosity refuses module value 2 and returns false.
    EXPECT_FALSE(mvl::setLogVerbosity(static_cast<Log::Module>(2), Log::Debug));
    // This logger is built while the log exists but destroyed after it is gone, so its destructor
    // has to cope with no log.
    auto leftOver = std::make_unique<RecordingLogger>();
    mvl::deallocateLog();
    EXPECT_EQ(mvl::getLog(), nullptr);
    EXPECT_EQ(mvl::getAssertLogHandler(), nullptr);
    leftOver.reset(); // a logger outliving the log leaves quietly

    // A new log starts with the defaults again.
    mvl::allocateLog();
    // Loggers registered with an earlier log do not carry over.
    EXPECT_EQ(mvl::getLog()->getLoggerCount(), 0u);
    EXPECT_EQ(mvl::getLogVerbosity(Log::Core), Log::Info);
    mvl::deallocateLog();
}

/// A logger that breaks the rule and logs or asserts from inside trace.
class MisbehavingLogger : public mvl::ILogger
{
public:
    explicit MisbehavingLogger(bool assertInTrace) : _assertInTrace(assertInTrace) {}
    void trace(Log::Module, Log::Severity, const char* message, const char*, int,
               const char*) override
    {
        ++received;
        if (_assertInTrace)
            MVL_ASSERT(message == nullptr);
        // The nested call is dropped, not sent back into this logger, so received counts only the
        // outer message.
        MVL_LOG_ERROR("nested"); // dropped: the log's lock is held by this very thread
    }
    int received = 0;

private:
    bool _assertInTrace;
};

TEST_F(LogTest, LoggingFromInsideALoggerIsDroppedInsteadOfDeadlocking)
{
    MisbehavingLogger logger(false);
    MVL_LOG_ERROR("outer");
    // The count stays at 1: the nested message never came back to this logger.
    EXPECT_EQ(logger.received, 1);
}

using LogDeathTest = LogTest;

// The assertion report tries to log while the lock is still held. The process must end with the
// report instead of hanging.
TEST_F(LogDeathTest, AssertingInsideALoggerEndsTheProcessInsteadOfDeadlocking)
{
    EXPECT_EXIT(
        {
            MisbehavingLogger logger(true);
            MVL_LOG_ERROR("outer");
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: message == nullptr");
}

TEST(LogLifetimeDeathTest, LoggerWithoutALogIsFatal)
{
    // Building any logger with no log allocated fails an assertion with this text.
    EXPECT_EXIT(RecordingLogger(), testing::KilledBySignal(SIGTRAP),
                "loggers exist only between initCore and finishCore");
}

} // namespace
