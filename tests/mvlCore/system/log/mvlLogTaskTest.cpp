// The logging task's sequence of calls, its logger limit and its misuse checks (on one thread).
#include "mvlCore/system/log/mvlLogTask.h"

#include "mvlCore/system/log/mvlLoggerBase.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// Records every call it receives into a shared journal.
class JournalLogger : public mvl::LoggerBase
{
public:
    // Holds a reference to the journal, so the journal must outlive the logger. With
    // acceptCondition false, registerConditionToNotifyOnLog reports failure, and addLogger then
    // refuses the logger.
    JournalLogger(std::string name, std::vector<std::string>& journal, bool acceptCondition = true)
        : _name(std::move(name)), _journal(journal), _acceptCondition(acceptCondition)
    {
    }
    void start() override { _journal.push_back("start " + _name); }
    void stop() override { _journal.push_back("stop " + _name); }
    void flush() override { _journal.push_back("flush " + _name); }
    // Reports only the pending flag that tests set by hand; nothing in this logger changes it.
    bool hasLogToFlush() const override { return pending; }
    bool registerConditionToNotifyOnLog(mvl::ConditionVar* condition) override
    {
        // Kept so a test can check that addLogger hands every logger the same condition.
        registered = condition;
        return _acceptCondition;
    }

    bool pending = false;
    mvl::ConditionVar* registered = nullptr;

private:
    std::string _name;
    std::vector<std::string>& _journal;
    bool _acceptCondition;
};

TEST(LogTaskTest, StopRequestedBeforeRunFlushesAndStopsEachLoggerInOrder)
{
    std::vector<std::string> journal;
    // Both loggers share one journal, so the order of calls across loggers is recorded.
    JournalLogger a("a", journal), b("b", journal);
    mvl::LogTask task;
    ASSERT_TRUE(task.initialize(0));
    ASSERT_TRUE(task.addLogger(&a));
    ASSERT_TRUE(task.addLogger(&b));
    EXPECT_NE(a.registered, nullptr);
    EXPECT_EQ(a.registered, b.registered);
    // 1048576 bytes is 1024 × 1024.
    EXPECT_EQ(task.getRequiredStackSize(), 1048576u);

    // With the stop already requested, runTask starts every logger in the order added, then
    // flushes and stops them one by one and returns without waiting, as the journal below shows.
    task.requestStopTask();
    task.runTask();
    EXPECT_EQ(journal, (std::vector<std::string>{"start a", "start b", "flush a", "stop a",
                                                 "flush b", "stop b"}));
    EXPECT_FALSE(task.isRunningTask());
    // A finished run leaves the task with no loggers.
    EXPECT_EQ(task.getLoggerCount(), 0u);

    // Idle again: initialize clears the stop request and loggers can be added anew.
    ASSERT_TRUE(task.initialize(5));
    EXPECT_TRUE(task.addLogger(&a));
    EXPECT_EQ(task.getLoggerCount(), 1u);
}

TEST(LogTaskTest, AddLoggerRefusesAnEleventhLoggerAndFailedRegistrations)
{
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<JournalLogger>> loggers;
    mvl::LogTask task;
    task.initialize(0);
    // Eleven loggers are made but only ten fit: the first ten are accepted and the eleventh is
    // refused, leaving the count at 10.
    for (int i = 0; i < 11; ++i)
        loggers.push_back(std::make_unique<JournalLogger>(std::to_string(i), journal));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(task.addLogger(loggers[i].get())) << i;
    EXPECT_FALSE(task.addLogger(loggers[10].get()));
    EXPECT_EQ(task.getLoggerCount(), 10u);

    mvl::LogTask other;
    other.initialize(0);
    // This logger's registration returns false, so addLogger fails and the task keeps no logger.
    JournalLogger refusing("r", journal, false);
    EXPECT_FALSE(other.addLogger(&refusing));
    EXPECT_EQ(other.getLoggerCount(), 0u);
}

TEST(LogTaskTest, HasLogToFlushWhenAnyLoggerHasRecords)
{
    std::vector<std::string> journal;
    JournalLogger a("a", journal), b("b", journal);
    mvl::LoggerBase* loggers[] = {&a, &b};
    // hasLogToFlush asks only the first count loggers. With count 1 only a is asked, so b's
    // pending records go unseen.
    EXPECT_FALSE(mvl::LogTask::hasLogToFlush(loggers, 2));
    b.pending = true;
    EXPECT_TRUE(mvl::LogTask::hasLogToFlush(loggers, 2));
    EXPECT_FALSE(mvl::LogTask::hasLogToFlush(loggers, 1));
}

/// Tries to add a logger to its own task while that task is logging.
class SelfAddingLogger : public JournalLogger
{
public:
    SelfAddingLogger(mvl::LogTask& task, std::vector<std::string>& journal)
        : JournalLogger("self", journal), _task(task)
    {
    }
    // runTask calls start while the task is logging. Adding a logger from there trips the
    // _isLogging assertion checked in the death test below.
    void start() override { _task.addLogger(this); }

private:
    mvl::LogTask& _task;
};

using LogTaskDeathTest = testing::Test;

TEST_F(LogTaskDeathTest, MisuseIsFatal)
{
    std::vector<std::string> journal;
    // Each block runs in a child process and must end by SIGTRAP, with the assertion text matched
    // on its output.
    EXPECT_EXIT(
        {
            mvl::LogTask task;
            task.initialize(0);
            task.addLogger(nullptr);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: logger != NULL");
    // runTask on a task with no loggers fails the logger count assertion.
    EXPECT_EXIT(
        {
            mvl::LogTask task;
            task.initialize(0);
            task.runTask();
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: _loggerCount > 0");
    // The expected text is a regular expression, so the parentheses of the asserted expression are
    // escaped.
    EXPECT_EXIT(
        {
            mvl::LogTask task;
            task.initialize(0);
            SelfAddingLogger logger(task, journal);
            task.addLogger(&logger);
            task.runTask();
        },
        testing::KilledBySignal(SIGTRAP), "atomicLoadAcquireBool\\(_isLogging\\) == false");
    // A null array and a null entry in the array are both fatal.
    EXPECT_EXIT(mvl::LogTask::hasLogToFlush(nullptr, 1), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: loggers != NULL");
    EXPECT_EXIT(
        {
            mvl::LoggerBase* loggers[] = {nullptr};
            mvl::LogTask::hasLogToFlush(loggers, 1);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: logger != NULL");
}

} // namespace
