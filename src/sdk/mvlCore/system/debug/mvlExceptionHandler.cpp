// The fatal-signal handler, the handler stack, alternate signal stacks and dump file names.
#include "mvlCore/system/debug/mvlExceptionHandler.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlMinidumpWriterPrivate.h"
#include "mvlCore/system/log/mvlLog.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace mvl
{
namespace
{

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kMaxHandlers = 16;
// At least what the signal frame and the dump writer need, whatever SIGSTKSZ says.
constexpr size_t kAltStackSize = 64 * 1024;

pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Fills bytes with randomness from the kernel, falling back on /dev/urandom, then on the clock.
void randomBytes(uint8_t* bytes, size_t size)
{
    if (getrandom(bytes, size, 0) == static_cast<ssize_t>(size))
        return;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        ssize_t n = read(fd, bytes, size);
        close(fd);
        if (n == static_cast<ssize_t>(size))
            return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                     static_cast<uint64_t>(now.tv_sec);
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        bytes[i] = static_cast<uint8_t>(state >> 56);
    }
}

// The alternate signal stack the handlers of one thread share. It stays while a handler built on
// this thread exists, and goes (giving back the thread's earlier one) with the last of them or
// when the thread ends.
class AltStack
{
public:
    ~AltStack()
    {
        _users = 1;
        release();
    }
    void acquire()
    {
        if (_users++ > 0)
            return;
        const size_t minimum = static_cast<size_t>(SIGSTKSZ);
        const size_t size = minimum > kAltStackSize ? minimum : kAltStackSize;
        stack_t current{};
        if (sigaltstack(nullptr, &current) != 0)
            return;
        if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= size)
            return; // the thread's own stack is large enough
        if (_memory == nullptr)
        {
            void* memory =
                mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                return;
            _memory = memory;
            _size = size;
        }
        stack_t ours{};
        ours.ss_sp = _memory;
        ours.ss_size = _size;
        _installed = sigaltstack(&ours, &_previous) == 0;
    }
    void release()
    {
        if (_users == 0 || --_users > 0)
            return;
        stack_t current{};
        if (_installed && sigaltstack(nullptr, &current) == 0 && current.ss_sp == _memory &&
            !(current.ss_flags & SS_ONSTACK))
        {
            sigaltstack(&_previous, nullptr);
            _installed = false;
        }
        if (!_installed && _memory != nullptr)
        {
            munmap(_memory, _size);
            _memory = nullptr;
        }
    }

private:
    void* _memory = nullptr;
    size_t _size = 0;
    stack_t _previous{};
    int _users = 0;
    bool _installed = false;
};

thread_local AltStack t_altStack;

// The handler stack and the saved signal actions, guarded by a spin lock that the signal handler
// takes too. Normal code holds it with the fatal signals blocked, so that no crash on the same
// thread can wait for it.
std::atomic_flag s_lock = ATOMIC_FLAG_INIT;
ExceptionHandler* s_handlers[kMaxHandlers];
int s_handlerCount = 0;
struct sigaction s_previousActions[kSignalCount];
bool s_installed = false;
bool s_reported = false; // a crash was handled: later ones go straight to the default action

class ScopedHandlerLock
{
public:
    ScopedHandlerLock()
    {
        sigset_t fatal;
        sigemptyset(&fatal);
        for (int signal : kSignals)
            sigaddset(&fatal, signal);
        pthread_sigmask(SIG_BLOCK, &fatal, &_savedMask);
        while (s_lock.test_and_set(std::memory_order_acquire))
            sched_yield();
    }
    ~ScopedHandlerLock()
    {
        s_lock.clear(std::memory_order_release);
        pthread_sigmask(SIG_SETMASK, &_savedMask, nullptr);
    }

private:
    sigset_t _savedMask;
};

void restorePreviousActions()
{
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &s_previousActions[i], nullptr);
    s_installed = false;
}

} // namespace

// Reaches ExceptionHandler::handleSignal from the signal handler.
struct CrashHandling
{
    static void installActions()
    {
        struct sigaction action
        {
        };
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals)
            sigaddset(&action.sa_mask, signal);
        action.sa_sigaction = signalHandler;
        action.sa_flags = SA_ONSTACK | SA_SIGINFO;
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &action, &s_previousActions[i]);
        s_installed = true;
    }

    static void signalHandler(int signal, siginfo_t* info, void* context)
    {
        const int savedErrno = errno;
        // Another thread may be writing its dump: wait for it (it ends the process).
        while (s_lock.test_and_set(std::memory_order_acquire))
        {
            timespec pause{0, 1000000};
            syscall(SYS_nanosleep, &pause, nullptr);
        }
        if (s_installed && !s_reported)
        {
            bool handled = false;
            for (int i = s_handlerCount - 1; i >= 0 && !handled; --i)
                handled = s_handlers[i]->handleSignal(signal, info, context);
            if (handled)
            {
                s_reported = true;
                struct sigaction byDefault
                {
                };
                byDefault.sa_handler = SIG_DFL;
                sigemptyset(&byDefault.sa_mask);
                sigaction(signal, &byDefault, nullptr);
            }
            else
                restorePreviousActions();
        }
        s_lock.clear(std::memory_order_release);

        // Die by the same signal. A fault raised by an instruction comes again when the handler
        // returns; a signal that was sent, an abort or a trap (which resumes after the trapping
        // instruction) is sent again, to be delivered once the handler returns.
        if (info->si_code <= 0 || signal == SIGABRT || signal == SIGTRAP)
        {
            if (syscall(SYS_tgkill, syscall(SYS_getpid), currentThreadId(), signal) != 0)
                _exit(1);
        }
        errno = savedErrno;
    }
};

MinidumpDescriptor::MinidumpDescriptor(const char* directory)
{
    strcpySafe(_directory, sizeof(_directory), directory != nullptr ? directory : "");
    _path[0] = '\0';
}

void MinidumpDescriptor::choosePath()
{
    uint8_t bytes[16];
    randomBytes(bytes, sizeof(bytes));
    uint32_t words[5];
    memcpy(&words[0], bytes, 4);
    uint16_t halves[2];
    memcpy(halves, bytes + 4, 4);
    memcpy(&words[3], bytes + 8, 4);
    memcpy(&words[4], bytes + 12, 4);
    size_t length = strlen(_directory);
    const char* separator = length > 0 && _directory[length - 1] == '/' ? "" : "/";
    int written = snprintf(_path, sizeof(_path), "%s%s%08x-%04x-%04x-%08x-%08x.dmp", _directory,
                           separator, words[0], halves[0], halves[1], words[3], words[4]);
    if (written < 0 || written >= static_cast<int>(sizeof(_path)))
        _path[0] = '\0';
}

ExceptionHandler::ExceptionHandler(const MinidumpDescriptor& descriptor, MinidumpCallback callback,
                                   void* context)
    : _descriptor(descriptor), _callback(callback), _context(context),
      _ownerThread(currentThreadId())
{
    _descriptor.choosePath();
    t_altStack.acquire();
    ScopedHandlerLock lock;
    if (s_handlerCount == kMaxHandlers)
    {
        MVL_LOG_ERROR("cannot arm crash reports into " << _descriptor.directory() << ": "
                                                       << kMaxHandlers
                                                       << " exception handlers already exist");
        return;
    }
    s_handlers[s_handlerCount++] = this;
    _active = true;
    if (!s_installed)
        CrashHandling::installActions();
}

ExceptionHandler::~ExceptionHandler()
{
    {
        ScopedHandlerLock lock;
        for (int i = 0; i < s_handlerCount; ++i)
            if (s_handlers[i] == this)
            {
                for (int j = i + 1; j < s_handlerCount; ++j)
                    s_handlers[j - 1] = s_handlers[j];
                --s_handlerCount;
                break;
            }
        if (s_handlerCount == 0 && s_installed)
            restorePreviousActions();
    }
    // Another thread's alternate stack cannot be changed from here; it goes with its thread.
    if (currentThreadId() == _ownerThread)
        t_altStack.release();
}

bool ExceptionHandler::handleSignal(int signal, siginfo_t* info, void* context)
{
    CrashContext crash{signal, info, static_cast<const ucontext_t*>(context), currentThreadId()};
    bool succeeded = false;
    int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, _descriptor._path,
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd >= 0)
    {
        succeeded = writeMinidump(fd, crash);
        if (syscall(SYS_close, fd) != 0)
            succeeded = false;
    }
    return _callback != nullptr ? _callback(_descriptor, _context, succeeded) : succeeded;
}

} // namespace mvl
