// Crash reports: the default directory, arming and disarming, the printed line, and dumps left by
// a crashing child process, read back with lldb and obj2yaml.
#include "mvlCore/system/debug/mvlMinidump.h"

#include "mvlCore/system/debug/mvlExceptionHandler.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// environ is the POSIX process environment; run copies it, minus the dump directory variables,
// into each child's envp.
extern char** environ;

namespace
{

namespace fs = std::filesystem;

// Dump file names are five groups of lower-case hex digits, 8-4-4-8-8, ending in .dmp; both the
// armed path and the printed path are checked against this.
const std::regex kDumpName("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{8}-[0-9a-f]{8}\\.dmp$");
// These are the four variables the default dump directory is read from. run strips them from every
// child, and EnvironmentScope saves and clears them, so each test alone decides where dumps go.
const char* const kDirectoryVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

struct Outcome
{
    // status stays -1 and output stays empty when the pipe or the spawn fails.
    int status = -1;
    std::string output;
};

// Runs argv with `assignments` added to the environment (and the dump directory variables
// removed), and collects what it writes on standard output (with standard error when asked).
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& assignments,
            bool withStandardError)
{
    // Entries naming a dump directory variable are dropped, so only `assignments` can set where a
    // child writes dumps.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        bool directoryVariable = false;
        for (const char* name : kDirectoryVariables)
            directoryVariable = directoryVariable || (strncmp(*variable, name, strlen(name)) == 0 &&
                                                      (*variable)[strlen(name)] == '=');
        if (!directoryVariable)
            environment.push_back(*variable);
    }
    // The caller's assignments are appended after the filtered copy of the environment.
    environment.insert(environment.end(), assignments.begin(), assignments.end());
    // envp and args point into environment and arguments, so those vectors must not grow or be
    // destroyed before posix_spawn returns.
    std::vector<char*> envp;
    for (std::string& assignment : environment)
        envp.push_back(assignment.data());
    envp.push_back(nullptr);
    // This is a mutable copy, because posix_spawn takes char* arrays and data() on a const string
    // gives const char*.
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);

    Outcome result;
    int pipeEnds[2];
    // If the pipe fails, the outcome is returned with status -1 and no child is spawned.
    if (pipe(pipeEnds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end. Standard error either shares the
    // pipe or goes to /dev/null, so dump-line matching sees only standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (withStandardError)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child must not keep the read end open.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so args[0] must be a path to the program.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end before reading; otherwise read would never see end of file,
    // because a writer would still be open.
    close(pipeEnds[1]);
    if (spawned == 0)
    {
        char buffer[4096];
        // The loop reads to end of file before calling waitpid, so a child that fills the pipe is
        // never left blocked while the parent waits.
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
            result.output.append(buffer, static_cast<size_t>(n));
        // status receives the raw wait status, which killedBy and the WIF macros decode.
        waitpid(pid, &result.status, 0);
    }
    close(pipeEnds[0]);
    return result;
}

bool killedBy(int status, int signal)
{
    // This is true only when the process was ended by that signal, not when it exited.
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// A segmentation fault that the crash reports pass on goes to the handler that was there before
// them: the default action, or AddressSanitizer's report (which exits with status 1).
bool diedOfSegmentationFaultUnreported(int status)
{
#if defined(__SANITIZE_ADDRESS__)
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
#else
    return killedBy(status, SIGSEGV);
#endif
}

// Every entry is listed, not only .dmp files, in directory_iterator's unspecified order. Callers
// only compare against empty or a single path, so the order never matters. The iterator throws if
// the directory is missing.
std::vector<fs::path> dumpsIn(const fs::path& directory)
{
    std::vector<fs::path> dumps;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        dumps.push_back(entry.path());
    return dumps;
}

// Each byte becomes two upper-case hex digits; for example, byte 0x0A becomes "0A". digits holds
// the two digits plus the terminator.
std::string hex(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes)
    {
        char digits[3];
        snprintf(digits, sizeof(digits), "%02X", c);
        text += digits;
    }
    return text;
}

// The GNU build id of an ELF file, upper-case hex, as readelf shows it.
std::string buildIdOf(const char* file)
{
    // readelf -n prints the notes, which include the build id line; its standard error is
    // discarded.
    Outcome readelf = run({MVL_READELF, "-n", file}, {}, false);
    std::smatch match;
    if (!std::regex_search(readelf.output, match, std::regex("Build ID: ([0-9a-f]+)")))
        return "";
    std::string id = match[1];
    // readelf prints the id in lower case, so it is upper-cased to match the form that hex() and
    // obj2yaml use.
    for (char& c : id)
        c = static_cast<char>(toupper(c));
    return id;
}

class TemporaryDirectory
{
public:
    TemporaryDirectory()
    {
        std::string pattern = std::string(testing::TempDir()) + "mvlMinidumpTestXXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory. On failure
        // _path stays empty, which CrashReportTest::SetUp rejects.
        if (mkdtemp(pattern.data()) != nullptr)
            _path = pattern;
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing; it also removes any dumps
        // left inside.
        fs::remove_all(_path, ignored);
    }
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// Sets or clears the dump directory variables for one scope.
class EnvironmentScope
{
public:
    EnvironmentScope()
    {
        for (const char* name : kDirectoryVariables)
        {
            const char* value = getenv(name);
            // Whether each variable was set is saved apart from its value, so a variable set to an
            // empty string is restored as set rather than removed. All four are then unset.
            _saved.push_back(value != nullptr ? std::make_pair(true, std::string(value))
                                              : std::make_pair(false, std::string()));
            unsetenv(name);
        }
    }
    ~EnvironmentScope()
    {
        // _saved was filled in kDirectoryVariables order, so index i restores the same name.
        for (size_t i = 0; i < _saved.size(); ++i)
        {
            if (_saved[i].first)
                setenv(kDirectoryVariables[i], _saved[i].second.c_str(), 1);
            else
                unsetenv(kDirectoryVariables[i]);
        }
    }

private:
    std::vector<std::pair<bool, std::string>> _saved;
};

TEST(MinidumpTest, DefaultDirectoryIsTheFirstTemporaryDirectoryVariableSet)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        const char* expected;
    };
    // Each case starts with all four variables cleared, so only the listed ones are set, and their
    // order in the list has no effect. With none set the result is /tmp, and an empty TMPDIR is
    // passed over in favour of TMP.
    const Case cases[] = {
        {"none", {}, "/tmp"},
        {"TEMPDIR only", {{"TEMPDIR", "/d"}}, "/d"},
        {"TEMP before TEMPDIR", {{"TEMPDIR", "/d"}, {"TEMP", "/c"}}, "/c"},
        {"TMP before TEMP", {{"TEMP", "/c"}, {"TMP", "/b"}}, "/b"},
        {"TMPDIR first", {{"TMP", "/b"}, {"TMPDIR", "/a"}}, "/a"},
        {"an empty value is skipped", {{"TMPDIR", ""}, {"TMP", "/b"}}, "/b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnvironmentScope scope;
        for (const auto& variable : c.variables)
            setenv(variable.first, variable.second, 1);
        char directory[64];
        mvl::Minidump::getDefaultDirectory(directory, sizeof(directory));
        EXPECT_STREQ(directory, c.expected);
        // A freshly built Minidump must take the same default as the static getter.
        EXPECT_STREQ(mvl::Minidump().getDirectory(), c.expected);
    }

    EnvironmentScope scope;
    setenv("TMPDIR", "/a/long/directory", 1);
    char small[5] = "xxxx";
    // A size of zero must leave the buffer untouched.
    mvl::Minidump::getDefaultDirectory(small, 0);
    EXPECT_STREQ(small, "xxxx");
    // Five bytes hold four characters of "/a/long/directory" plus the terminator, giving "/a/l".
    mvl::Minidump::getDefaultDirectory(small, sizeof(small));
    EXPECT_STREQ(small, "/a/l");
}

TEST(MinidumpTest, StartChoosesTheDumpAndStopPutsBackTheEarlierHandlers)
{
    TemporaryDirectory directory;
    struct sigaction before
    {
    };
    // The SIGSEGV disposition before arming is saved here and compared after stop.
    sigaction(SIGSEGV, nullptr, &before);

    mvl::Minidump minidump;
    minidump.setDirectory(directory.path().c_str());
    EXPECT_FALSE(minidump.isStarted());
    EXPECT_EQ(minidump.getDumpPath(), nullptr);
    // start picks a dump name but writes no file, so the directory must still be empty after stop.
    minidump.start(mvl::Minidump::Reporting::Local);
    ASSERT_TRUE(minidump.isStarted());
    fs::path first = minidump.getDumpPath();
    EXPECT_EQ(first.parent_path(), directory.path());
    EXPECT_TRUE(std::regex_match(first.filename().string(), kDumpName)) << first;
    struct sigaction armed
    {
    };
    sigaction(SIGSEGV, nullptr, &armed);
    EXPECT_NE(armed.sa_sigaction, before.sa_sigaction);
    // SA_ONSTACK lets the handler run on an alternate signal stack, which the stack overflow test
    // depends on.
    EXPECT_TRUE(armed.sa_flags & SA_ONSTACK);

    minidump.start(mvl::Minidump::Reporting::Local); // replaces the handler, with a new name
    EXPECT_NE(fs::path(minidump.getDumpPath()), first);

    // After two starts, stop still restores the handler that was in place before the first one and
    // clears the dump path.
    minidump.stop();
    EXPECT_FALSE(minidump.isStarted());
    EXPECT_EQ(minidump.getDumpPath(), nullptr);
    struct sigaction after
    {
    };
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_TRUE(dumpsIn(directory.path()).empty());
}

TEST(MinidumpTest, CallbackPrintsTheDumpPathAndPassesTheFlagBack)
{
    // The caller's descriptor keeps no path; the handler's own copy gets one, and that copy is
    // what the callback prints.
    mvl::MinidumpDescriptor mine("/crash/dir");
    EXPECT_STREQ(mine.directory(), "/crash/dir");
    EXPECT_EQ(mine.path(), nullptr); // only the handler's copy gets a path
    mvl::ExceptionHandler handler(mine, nullptr, nullptr);
    const mvl::MinidumpDescriptor& chosen = handler.minidumpDescriptor();
    ASSERT_NE(chosen.path(), nullptr);

    // Flushing first keeps earlier buffered output out of the pipe; `saved` lets standard output
    // be restored afterwards.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    dup2(pipeEnds[1], STDOUT_FILENO);
    // The callback prints the line whether or not the dump succeeded, and returns the succeeded
    // flag unchanged.
    bool failed = mvl::Minidump::dumpCallback(chosen, nullptr, false);
    bool succeeded = mvl::Minidump::dumpCallback(chosen, nullptr, true);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The write end is closed only after standard output is restored, so read reaches end of file
    // once both lines are drained.
    close(pipeEnds[1]);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);

    EXPECT_FALSE(failed);
    EXPECT_TRUE(succeeded);
    std::string line = std::string("Morvel minidump generated at ") + chosen.path() + "\n";
    // Two calls give two identical lines.
    EXPECT_EQ(printed, line + line);
}

// ---- Crashing children ----------------------------------------------------------------------

struct CrashCase
{
    const char* mode;
    // The child must die by this signal, and the same number, in hex, is the dump's exception
    // code.
    int signal;
    const char* signalName;
    const char* function; // the crashing function, as the debugger names it
    const char* outer;    // a frame further up that only the saved stack shows
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c)
{
    // This lets gtest print a parameter as its mode.
    return out << c.mode;
}

class CrashReportTest : public testing::TestWithParam<CrashCase>
{
protected:
    void SetUp() override
    {
        // An empty path means mkdtemp failed in TemporaryDirectory.
        ASSERT_FALSE(directory.path().empty());
        // The readers come with scripts/setup.sh (lldb-14, python3-lldb-14, llvm-14).
        ASSERT_TRUE(fs::exists(MVL_LLDB)) << "lldb-14 is not installed";
        ASSERT_TRUE(fs::exists(MVL_OBJ2YAML)) << "obj2yaml (llvm-14) is not installed";
    }

    Outcome crash(const char* mode, const fs::path& dumpDirectory)
    {
        // run removes every other directory variable, so TMPDIR alone picks the dump directory.
        // Standard error is dropped, so output holds just the printed line.
        return run({MVL_CRASH_CHILD, mode}, {"TMPDIR=" + dumpDirectory.string()}, false);
    }

    // The path named by the single line the child printed.
    fs::path printedDump(const Outcome& child)
    {
        std::smatch match;
        static const std::regex line("^Morvel minidump generated at (.*)\n$");
        // regex_match must cover the whole output, and '.' does not match a newline, so any extra
        // output or a second line fails the match and yields an empty path.
        if (!std::regex_match(child.output, match, line))
        {
            ADD_FAILURE() << "printed: '" << child.output << "'";
            return fs::path();
        }
        return fs::path(match[1].str());
    }

    Outcome lldb(const fs::path& dump)
    {
        std::vector<std::string> environment;
        // PYTHONPATH is set only when a separate lldb Python directory is configured.
        if (std::string(MVL_LLDB_PYTHON).size() > 0)
            environment.push_back(std::string("PYTHONPATH=") + MVL_LLDB_PYTHON);
        // lldb opens the dump as a core file, with the child executable for symbols. "thread list"
        // shows the stop reason and "bt" the frames; standard error is merged in for failure
        // messages.
        return run({MVL_LLDB, "--batch", "-o", "thread list", "-o", "bt", "--core", dump.string(),
                    MVL_CRASH_CHILD},
                   environment, true);
    }

    Outcome obj2yaml(const fs::path& dump) { return run({MVL_OBJ2YAML, dump.string()}, {}, true); }

    TemporaryDirectory directory;
};

TEST_P(CrashReportTest, ChildDiesBySignalAndLeavesADumpThatReadersAccept)
{
    const CrashCase& c = GetParam();
    Outcome child = crash(c.mode, directory.path());
    // After writing the dump, the child must still die by the original signal.
    EXPECT_TRUE(killedBy(child.status, c.signal)) << "status " << child.status;

    fs::path dump = printedDump(child);
    EXPECT_EQ(dump.parent_path(), directory.path());
    EXPECT_TRUE(std::regex_match(dump.filename().string(), kDumpName)) << dump;
    // The directory must hold exactly one file, and it must be the printed one.
    ASSERT_EQ(dumpsIn(directory.path()), std::vector<fs::path>{dump});
    std::ifstream file(dump, std::ios::binary);
    std::string start(8, '\0');
    file.read(start.data(), 8);
    // The first eight bytes must equal the expected minidump header.
    EXPECT_EQ(start, std::string("MDMP\x93\xa7\0\0", 8));

    Outcome debugger = lldb(dump);
    EXPECT_EQ(debugger.status, 0) << debugger.output;
    EXPECT_NE(debugger.output.find(std::string("stop reason = signal ") + c.signalName),
              std::string::npos)
        << debugger.output;
    // The "mvlCrashChild`" prefix ties a frame to the child's module, as lldb names it in the
    // backtrace.
    EXPECT_NE(debugger.output.find(std::string("mvlCrashChild`") + c.function), std::string::npos)
        << debugger.output;
    EXPECT_NE(debugger.output.find(std::string("mvlCrashChild`") + c.outer), std::string::npos)
        << debugger.output;

    Outcome yaml = obj2yaml(dump);
    EXPECT_EQ(yaml.status, 0) << yaml.output;
    // Each listed stream must appear as a "- Type:" entry, with the padding obj2yaml prints.
    for (const char* stream : {"ThreadList", "ModuleList", "MemoryList", "Exception", "SystemInfo",
                               "LinuxProcStatus", "LinuxMaps"})
        EXPECT_NE(yaml.output.find(std::string("- Type:            ") + stream), std::string::npos)
            << stream;
    EXPECT_NE(yaml.output.find("Processor Arch:  AMD64"), std::string::npos);
    EXPECT_NE(yaml.output.find("Platform ID:     Linux"), std::string::npos);
    // The exception code is the signal number in upper-case hex without padding: SIGSEGV, 11,
    // gives "0xB" and SIGABRT, 6, gives "0x6".
    EXPECT_NE(yaml.output.find("Exception Code:  " +
                               [&]
                               {
                                   char code[8];
                                   snprintf(code, sizeof(code), "0x%X", c.signal);
                                   return std::string(code);
                               }()),
              std::string::npos);
    // The child's module carries its build id ("BpEL" record).
    std::string buildId = buildIdOf(MVL_CRASH_CHILD);
    ASSERT_FALSE(buildId.empty());
    // The CodeView record is printed as hex bytes, so its signature goes through hex() and is
    // followed directly by the build id that readelf reports.
    EXPECT_NE(yaml.output.find("CodeView Record: " + hex("LEpB") + buildId), std::string::npos)
        << yaml.output.substr(0, 4000);
}

// In assertion mode the child passes argc + 5, which is 7, so count < 3 fails and the assert traps
// with SIGTRAP. The thread case expects crashOnThread as the outer frame, because the crashing
// thread's stack does not reach main.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReportTest,
    testing::Values(CrashCase{"null-write", SIGSEGV, "SIGSEGV", "crashByNullWrite", "main"},
                    CrashCase{"abort", SIGABRT, "SIGABRT", "crashByAbort", "main"},
                    CrashCase{"assertion", SIGTRAP, "SIGTRAP", "crashByAssertion", "main"},
                    CrashCase{"thread", SIGSEGV, "SIGSEGV", "crashByNullWrite", "crashOnThread"}),
    [](const testing::TestParamInfo<CrashCase>& param)
    {
        std::string name = param.param.mode;
        // gtest parameter names allow only letters, digits and underscores, so "null-write"
        // becomes "nullwrite".
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST_F(CrashReportTest, StackOverflowIsReportedFromTheAlternateStack)
{
    // The recursion never returns, so any report must come from a handler running on a stack other
    // than the exhausted one.
    Outcome child = crash("stack-overflow", directory.path());
    EXPECT_TRUE(killedBy(child.status, SIGSEGV)) << "status " << child.status;
    fs::path dump = printedDump(child);
    ASSERT_TRUE(fs::exists(dump));
    EXPECT_EQ(obj2yaml(dump).status, 0);
    Outcome debugger = lldb(dump);
    EXPECT_EQ(debugger.status, 0) << debugger.output;
    // Only the function name is searched for here, without the module prefix.
    EXPECT_NE(debugger.output.find("crashByStackOverflow"), std::string::npos) << debugger.output;
}

TEST_F(CrashReportTest, StoppedReportsLeaveNoDump)
{
    Outcome child = crash("stopped", directory.path());
    // With reports stopped, nothing is printed, no dump is left, and the signal reaches the
    // earlier handler.
    EXPECT_TRUE(diedOfSegmentationFaultUnreported(child.status)) << "status " << child.status;
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(dumpsIn(directory.path()).empty());
}

TEST_F(CrashReportTest, RestartedReportsWriteOneDump)
{
    // The second start replaces the first, so only the name it chose is written.
    Outcome child = crash("restarted", directory.path());
    EXPECT_TRUE(killedBy(child.status, SIGSEGV)) << "status " << child.status;
    fs::path dump = printedDump(child);
    EXPECT_EQ(dumpsIn(directory.path()), std::vector<fs::path>{dump});
}

TEST_F(CrashReportTest, MissingDirectoryStillPrintsTheLineAndDiesBySignal)
{
    // missing is never created, yet the child still prints the path it would have used.
    fs::path missing = directory.path() / "missing";
    Outcome child = crash("null-write", missing);
    // A dump that could not be written is not handled: the earlier handler gets the signal.
    EXPECT_TRUE(diedOfSegmentationFaultUnreported(child.status)) << "status " << child.status;
    fs::path dump = printedDump(child);
    EXPECT_EQ(dump.parent_path(), missing);
    EXPECT_FALSE(fs::exists(dump));
}

} // namespace
