// Minidump: arms the exception handler and prints where a dump went.
#include "mvlCore/system/debug/mvlMinidump.h"

#include "mvlCore/system/debug/mvlExceptionHandler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace mvl
{

Minidump::Minidump()
{
    getDefaultDirectory(_directory, sizeof(_directory));
}

Minidump::~Minidump() = default;

void Minidump::start(Reporting::Value)
{
    // Any earlier handler goes first. The new handler copies the descriptor and chooses the path
    // in its copy, so the one kept here keeps a null path; the reporting value is not used.
    stop();
    _descriptor = new MinidumpDescriptor(_directory);
    _handler = new ExceptionHandler(*_descriptor, dumpCallback, nullptr);
}

void Minidump::stop()
{
    // The handler goes before the descriptor it was built from; deleting the last handler puts the
    // earlier signal actions back. Both deletes do nothing on null.
    delete _handler;
    _handler = nullptr;
    delete _descriptor;
    _descriptor = nullptr;
}

void Minidump::setDirectory(const char* directory)
{
    strcpySafe(_directory, sizeof(_directory), directory != nullptr ? directory : "");
}

const char* Minidump::getDumpPath() const
{
    // The handler's copy is the only descriptor whose path is set.
    return _handler != nullptr ? _handler->minidumpDescriptor().path() : nullptr;
}

void Minidump::getDefaultDirectory(char* dst, unsigned int size)
{
    const char* const names[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    const char* directory = "/tmp";
    // Earlier names win, and an empty value counts as unset: TMPDIR unset, TMP empty and TEMP set
    // to /var/t give /var/t.
    for (const char* name : names)
    {
        const char* value = getenv(name);
        if (value != nullptr && value[0] != '\0')
        {
            directory = value;
            break;
        }
    }
    strcpySafe(dst, size, directory);
}

bool Minidump::dumpCallback(const MinidumpDescriptor& descriptor, void*, bool succeeded)
{
    static const char kPrefix[] = "Morvel minidump generated at ";
    // Room for the prefix without its NUL, up to kPathSize path characters and the line end; write
    // takes the length, so no terminator is written.
    char line[sizeof(kPrefix) + MinidumpDescriptor::kPathSize + 1];
    const char* path = descriptor.path() != nullptr ? descriptor.path() : "";
    size_t length = sizeof(kPrefix) - 1;
    memcpy(line, kPrefix, length);
    for (size_t i = 0; path[i] != '\0' && i < MinidumpDescriptor::kPathSize; ++i)
        line[length++] = path[i];
    line[length++] = '\n';
    // A partial write resumes from sent and EINTR retries; an error or a zero-byte write gives up.
    for (size_t sent = 0; sent < length;)
    {
        long n = syscall(SYS_write, STDOUT_FILENO, line + sent, length - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    return succeeded;
}

void Minidump::strcpySafe(char* dst, unsigned int size, const char* src)
{
    if (size == 0)
        return;
    strncpy(dst, src, size);
    dst[size - 1] = '\0';
}

} // namespace mvl
