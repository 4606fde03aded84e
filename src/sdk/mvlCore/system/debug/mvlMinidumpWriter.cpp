// Minidump writer for Linux x86-64, safe to run inside a signal handler. See README.md in this
// folder for the file layout.
#include "mvlCore/system/debug/mvlMinidumpWriterPrivate.h"

#include <cerrno>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace mvl
{
namespace
{

// ---- Format constants ----------------------------------------------------------------------

constexpr uint32_t kSignature = 0x504d444d; // "MDMP"
// Written as the header's version field; the header itself is only filled at the end of
// writeMinidump.
constexpr uint32_t kVersion = 0xa793;

// The four Linux stream types hold raw copies of the matching /proc/self files, added by
// addFileStream.
enum StreamType : uint32_t
{
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kLinuxProcStatus = 0x47670004,
    kLinuxCmdLine = 0x47670006,
    kLinuxAuxv = 0x47670008,
    kLinuxMaps = 0x47670009,
};
// Equals the number of directory.add calls writeMinidump makes (five built streams plus four
// files); the header reserves room for exactly this many entries and Directory drops any beyond
// it.
constexpr uint32_t kMaxStreams = 9;

// Byte sizes of the fixed records; each writer fills a zeroed array of this size at the offsets
// the format defines, so fields it does not set stay 0.
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDirectoryEntrySize = 12;
constexpr uint32_t kThreadSize = 48;
constexpr uint32_t kModuleSize = 108;
constexpr uint32_t kMemoryDescriptorSize = 16;
constexpr uint32_t kExceptionStreamSize = 168;
constexpr uint32_t kSystemInfoSize = 56;
constexpr uint32_t kContextSize = 1232;

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kContextAmd64Full = 0x0010000b; // AMD64 | CONTROL | INTEGER | FLOATING_POINT
constexpr uint32_t kCodeViewElf = 0x4270454c;      // "BpEL": a GNU build id follows

// The crashing thread's stack is saved from the page holding its stack pointer upwards, up to
// this much: enough for a debugger to walk the frames of a deep host call chain.
constexpr uint64_t kStackToCapture = 128 * 1024;
// Memory saved around the crashing instruction, half before and half after it.
constexpr uint64_t kInstructionMemory = 256;
// Used both to align the stack start and to split memory copies so that an unreadable page only
// affects its own bytes.
constexpr uint64_t kPageSize = 4096;

// ---- Little-endian fields ------------------------------------------------------------------

void put16(uint8_t* p, uint16_t v)
{
    // Copies the host's byte order, which on x86-64 is the little-endian order the format needs;
    // memcpy also avoids unaligned stores into the byte arrays.
    memcpy(p, &v, 2);
}
void put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}
void put64(uint8_t* p, uint64_t v)
{
    memcpy(p, &v, 8);
}

// ---- Raw system calls (no interposition, nothing but the kernel) ----------------------------

int sysOpen(const char* path)
{
    // Every caller passes an absolute /proc path, so AT_FDCWD never comes into play.
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
}
ssize_t sysRead(int fd, void* buffer, size_t size)
{
    for (;;)
    {
        ssize_t n = syscall(SYS_read, fd, buffer, size);
        // Retries only when a signal interrupted the read; end of file (0) and other errors go
        // back to the caller, with errno set by the syscall() wrapper.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}
void sysClose(int fd)
{
    syscall(SYS_close, fd);
}

// ---- Process memory maps -------------------------------------------------------------------

struct Mapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    // Used with the path by forEachModule to tell where one file's run of mappings ends.
    uint64_t inode;
    uint32_t path;       // offset in s_paths
    uint16_t pathLength; // 0 for anonymous memory
    // Only the 'r' permission decides whether readMemory and writeMemory will touch the range.
    bool readable;
    bool executable;
};

// Bounds on the static working memory: maps lines past kMaxMappings are ignored, paths that do not
// fit the pool are kept as anonymous, and longer lines are cut at kLineSize - 1 characters.
constexpr size_t kMaxMappings = 8192;
constexpr size_t kPathPoolSize = 256 * 1024;
constexpr size_t kLineSize = 8192;

// Working memory of the one crash being written (the exception handler lets one thread in).
Mapping s_mappings[kMaxMappings];
size_t s_mappingCount;
char s_paths[kPathPoolSize];
size_t s_pathsUsed;
char s_line[kLineSize];
// Shared by LineReader and DumpFile::putFile; this works only because readMappings finishes
// reading before any file stream is copied.
char s_readBuffer[16384];
// Never written, so it stays all zeros; putMemory copies it in place of pages the kernel refuses
// to read.
uint8_t s_zeros[kPageSize];

// Reads a file line by line through the static buffers. Longer lines are cut.
class LineReader
{
public:
    explicit LineReader(int fd) : _fd(fd) {}
    // Returns a pointer into s_line that the next call overwrites; nullptr only when the read
    // yields nothing (end of file, error or fd < 0) with no characters pending, so a last line
    // without a newline is still returned.
    const char* next()
    {
        size_t length = 0;
        for (;;)
        {
            // Refills the whole buffer once its bytes are used up; _begin and _end bound the
            // unread part.
            if (_begin == _end)
            {
                ssize_t n = _fd < 0 ? 0 : sysRead(_fd, s_readBuffer, sizeof(s_readBuffer));
                if (n <= 0)
                {
                    if (length == 0)
                        return nullptr;
                    break;
                }
                _begin = 0;
                _end = static_cast<size_t>(n);
            }
            char c = s_readBuffer[_begin++];
            if (c == '\n')
                break;
            // Keeps one byte for the terminator; characters past kLineSize - 1 are dropped but
            // still consumed up to the newline, so the next call starts on the next line.
            if (length + 1 < kLineSize)
                s_line[length++] = c;
        }
        s_line[length] = '\0';
        return s_line;
    }

private:
    int _fd;
    size_t _begin = 0;
    size_t _end = 0;
};

// Reads lowercase hex digits, as /proc/self/maps prints them, and leaves p on the first other
// character: "7f00-" gives 0x7f00 with p on '-'.
uint64_t parseHex(const char*& p)
{
    uint64_t value = 0;
    for (;; ++p)
    {
        char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        else
            return value;
    }
}

// Same contract for decimal digits; a field with no digits gives 0 and leaves p where it was.
uint64_t parseDecimal(const char*& p)
{
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
}

void skip(const char*& p, char c)
{
    while (*p == c)
        ++p;
}
// Moves past one space-separated field and the spaces after it, stopping at the end of the line.
void skipField(const char*& p)
{
    while (*p != ' ' && *p != '\0')
        ++p;
    skip(p, ' ');
}

// Keeps a path in the pool, sharing the previous one when equal (consecutive segments of a file).
bool storePath(const char* path, size_t length, Mapping& mapping)
{
    // Lengths are kept in 16 bits, so longer paths are cut to 65535 bytes.
    if (length > 0xffff)
        length = 0xffff;
    // Only the mapping just before is compared: consecutive segments of one file share a single
    // copy, while a path seen again later is stored again.
    if (s_mappingCount > 0)
    {
        const Mapping& previous = s_mappings[s_mappingCount - 1];
        if (previous.pathLength == length && memcmp(s_paths + previous.path, path, length) == 0)
        {
            mapping.path = previous.path;
            mapping.pathLength = previous.pathLength;
            return true;
        }
    }
    // When the pool is full the caller stores the mapping with pathLength 0, so it is treated as
    // anonymous and cannot start a module.
    if (s_pathsUsed + length > kPathPoolSize)
        return false;
    memcpy(s_paths + s_pathsUsed, path, length);
    mapping.path = static_cast<uint32_t>(s_pathsUsed);
    mapping.pathLength = static_cast<uint16_t>(length);
    s_pathsUsed += length;
    return true;
}

// Parses /proc/self/maps lines: "start-end perms offset dev inode   path".
void readMappings()
{
    // Resets the pool together with the list, so a second call rebuilds both from scratch.
    s_mappingCount = 0;
    s_pathsUsed = 0;
    int fd = sysOpen("/proc/self/maps");
    // Without the maps no address counts as readable, so memory ranges, modules and build ids all
    // come out empty.
    if (fd < 0)
        return;
    LineReader reader(fd);
    while (const char* line = reader.next())
    {
        if (s_mappingCount == kMaxMappings)
            break;
        Mapping mapping{};
        const char* p = line;
        // For "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x" the fields give start
        // 0x400000, end 0x452000, readable and executable, offset 0, inode 173521 and path
        // "/usr/bin/x".
        mapping.start = parseHex(p);
        if (*p++ != '-')
            continue;
        mapping.end = parseHex(p);
        skip(p, ' ');
        mapping.readable = p[0] == 'r';
        // Checks p[1] first so a truncated permissions field never reads past the terminator.
        mapping.executable = p[0] != '\0' && p[1] != '\0' && p[2] == 'x';
        skipField(p);
        mapping.offset = parseHex(p);
        skip(p, ' ');
        skipField(p); // device
        mapping.inode = parseDecimal(p);
        skip(p, ' ');
        // Whatever follows the inode and its padding is the path, possibly empty or a pseudo name
        // such as "[stack]".
        if (!storePath(p, strlen(p), mapping))
            mapping.pathLength = 0;
        // Drops empty or inverted ranges, which also covers lines whose numbers failed to parse.
        if (mapping.end > mapping.start)
            s_mappings[s_mappingCount++] = mapping;
    }
    sysClose(fd);
}

// Linear search over the half-open ranges [start, end); nullptr for an address in no mapping.
const Mapping* findMapping(uint64_t address)
{
    for (size_t i = 0; i < s_mappingCount; ++i)
        if (address >= s_mappings[i].start && address < s_mappings[i].end)
            return &s_mappings[i];
    return nullptr;
}

// Copies process memory that the maps show readable; false otherwise.
bool readMemory(void* destination, uint64_t address, size_t size)
{
    const Mapping* mapping = findMapping(address);
    // The whole range must lie inside one readable mapping; a range running into the next mapping
    // is refused even if that one is readable too.
    if (mapping == nullptr || !mapping->readable || size > mapping->end - address)
        return false;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(address);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < size; ++i)
        out[i] = source[i];
    return true;
}

bool pathEquals(const Mapping& mapping, const char* text)
{
    size_t length = strlen(text);
    // Stored paths have no terminator, so the lengths must match before the bytes are compared.
    return mapping.pathLength == length && memcmp(s_paths + mapping.path, text, length) == 0;
}

// ---- Output file ---------------------------------------------------------------------------

// Lays the dump out front to back: reserve() hands out file offsets (RVAs), put() fills them.
class DumpFile
{
public:
    explicit DumpFile(int fd) : _fd(fd) {}

    bool ok() const { return _ok; }

    uint32_t reserve(uint64_t size)
    {
        // Every block starts on an 8-byte boundary: a 13-byte request takes 16 bytes, so the next
        // RVA is 16 past this one.
        uint64_t aligned = (size + 7) & ~uint64_t(7);
        // RVAs are 32-bit in the format; a block that would end past that range marks the dump
        // failed and returns 0 without growing the file.
        if (_size + aligned > UINT32_MAX)
        {
            _ok = false;
            return 0;
        }
        uint32_t rva = static_cast<uint32_t>(_size);
        _size += aligned;
        return rva;
    }

    void put(uint32_t rva, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        while (size > 0)
        {
            // pwrite at an absolute offset lets blocks be filled in any order and leaves the
            // descriptor's file position untouched.
            ssize_t n = syscall(SYS_pwrite64, _fd, bytes, size, static_cast<off_t>(rva));
            if (n < 0 && errno == EINTR)
                continue;
            // A zero-byte write counts as failure so the loop cannot spin; partial writes advance
            // and retry the rest.
            if (n <= 0)
            {
                _ok = false;
                return;
            }
            bytes += n;
            rva += static_cast<uint32_t>(n);
            size -= static_cast<size_t>(n);
        }
    }

    // Copies process memory straight from its address into the file; the kernel answers EFAULT
    // rather than a signal for pages that cannot be read, which are written as zeros.
    void putMemory(uint32_t rva, uint64_t address, uint64_t size)
    {
        while (size > 0)
        {
            // Chunks never cross a page boundary: from address 0x1ff0 with size 0x40 the first
            // chunk is 0x10 bytes and the second 0x30, so one unreadable page zeroes only its own
            // part.
            uint64_t chunk = kPageSize - (address & (kPageSize - 1));
            chunk = chunk < size ? chunk : size;
            ssize_t n = syscall(SYS_pwrite64, _fd, reinterpret_cast<const void*>(address), chunk,
                                static_cast<off_t>(rva));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                if (errno != EFAULT)
                {
                    _ok = false;
                    return;
                }
                // Keeps the layout intact: the reserved bytes of that chunk are filled with zeros
                // and copying continues at the next page.
                put(rva, s_zeros, chunk);
                n = static_cast<ssize_t>(chunk);
            }
            address += static_cast<uint64_t>(n);
            rva += static_cast<uint32_t>(n);
            size -= static_cast<uint64_t>(n);
        }
    }

    // Writes text (UTF-8) as a length-prefixed UTF-16LE string with a terminating NUL; returns
    // its RVA.
    uint32_t putString(const char* text, size_t length)
    {
        // Units are flushed once 510 or more are buffered; the largest step adds a surrogate pair
        // to at most 509, so the loop never passes 511 units and the final NUL still fits in 512.
        uint16_t units[512];
        uint32_t count = 0; // UTF-16 units in the file so far
        // The decoder runs once here to size the block (length field, text, NUL) and again below
        // to convert; both runs must count the same units.
        uint32_t rva = reserve(4 + 2 * utf16Length(text, length) + 2);
        size_t used = 0;
        for (size_t i = 0; i < length;)
        {
            uint32_t c = decode(text, length, i);
            if (c >= 0x10000)
            {
                c -= 0x10000;
                units[used++] = static_cast<uint16_t>(0xd800 + (c >> 10));
                units[used++] = static_cast<uint16_t>(0xdc00 + (c & 0x3ff));
            }
            else
                units[used++] = static_cast<uint16_t>(c);
            if (used >= 510)
            {
                put(rva + 4 + 2 * count, units, 2 * used);
                count += static_cast<uint32_t>(used);
                used = 0;
            }
        }
        units[used++] = 0;
        put(rva + 4 + 2 * count, units, 2 * used);
        // The length field counts bytes without the NUL: for "ab" the units are a, b, 0, count
        // ends at 2 and the field holds 4, in a 10-byte block padded to 16.
        count += static_cast<uint32_t>(used) - 1;
        uint8_t size[4];
        put32(size, 2 * count);
        // The length prefix is written last, once the unit count is known.
        put(rva, size, 4);
        return rva;
    }

    // Copies a whole file into the dump at its end; false when it cannot be opened.
    bool putFile(const char* path, uint32_t& rva, uint32_t& size)
    {
        // The data is written at the current end before it is reserved, since its size is known
        // only after reading; no other reservation may happen while the loop runs.
        int fd = sysOpen(path);
        if (fd < 0)
            return false;
        rva = static_cast<uint32_t>(_size);
        uint64_t total = 0;
        for (;;)
        {
            ssize_t n = sysRead(fd, s_readBuffer, sizeof(s_readBuffer));
            // Stops at end of file, on a read error, or before the total would take the file past
            // the 32-bit range; the bytes copied so far are kept and the stream still counts as
            // written.
            if (n <= 0 || total + static_cast<uint64_t>(n) > UINT32_MAX - _size)
                break;
            put(static_cast<uint32_t>(_size + total), s_readBuffer, static_cast<size_t>(n));
            total += static_cast<uint64_t>(n);
        }
        sysClose(fd);
        size = static_cast<uint32_t>(total);
        // Moves the end past the copied bytes, padded to 8, so the next block starts after them.
        reserve(total);
        return true;
    }

private:
    // One code point of UTF-8 text at i (advanced past it); malformed bytes give U+FFFD.
    static uint32_t decode(const char* text, size_t length, size_t& i)
    {
        uint8_t lead = static_cast<uint8_t>(text[i++]);
        if (lead < 0x80)
            return lead;
        // Lead bytes from 0xc0 up announce 1, 2 or 3 continuation bytes; a lone continuation byte
        // (0x80-0xbf) has no valid reading.
        int extra = lead >= 0xf0 && lead < 0xf8 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
        // A sequence cut off by the end of the text gives U+FFFD and consumes only the lead byte.
        if (extra < 0 || i + static_cast<size_t>(extra) > length)
            return 0xfffd;
        // Keeps the payload bits of the lead byte with masks 0x1f, 0x0f and 0x07; the bytes 0xc3
        // 0xa9 give (0x03 << 6) | 0x29 = 0xe9.
        uint32_t c = lead & (0x3f >> extra);
        for (int k = 0; k < extra; ++k)
        {
            uint8_t next = static_cast<uint8_t>(text[i]);
            // A byte that is not a continuation is left unconsumed, so the next call decodes it on
            // its own.
            if ((next & 0xc0) != 0x80)
                return 0xfffd;
            c = (c << 6) | (next & 0x3f);
            ++i;
        }
        // Values above U+10FFFF and surrogate values cannot be written as UTF-16 text, so they
        // also become U+FFFD.
        return c > 0x10ffff || (c >= 0xd800 && c < 0xe000) ? 0xfffd : c;
    }
    // Must agree unit for unit with putString's conversion, because its result sizes the block
    // reserved before converting.
    static uint32_t utf16Length(const char* text, size_t length)
    {
        uint32_t units = 0;
        for (size_t i = 0; i < length;)
            units += decode(text, length, i) >= 0x10000 ? 2 : 1;
        return units;
    }

    int _fd;
    // The current end of the laid-out file; it grows only through reserve(), so it always stays a
    // multiple of 8.
    uint64_t _size = 0;
    // Once a write or reservation fails it stays false, and writeMinidump returns it.
    bool _ok = true;
};

// ---- Streams -------------------------------------------------------------------------------

struct Location
{
    // A stream's or block's byte size and file offset, in the order directory entries store them.
    uint32_t size;
    uint32_t rva;
};

// A saved memory block; size 0 means nothing was saved and the range is left out of the memory
// list.
struct MemoryRange
{
    uint64_t start;
    uint32_t size;
    uint32_t rva;
};

class Directory
{
public:
    void add(uint32_t type, Location location)
    {
        // Entries past kMaxStreams are dropped without notice.
        if (_count < kMaxStreams)
            _entries[_count++] = {type, location};
    }
    uint32_t count() const { return _count; }
    // Fills 12-byte entries (type, size, RVA) into the block writeMinidump reserved right after
    // the header.
    void write(DumpFile& file, uint32_t rva) const
    {
        for (uint32_t i = 0; i < _count; ++i)
        {
            uint8_t entry[kDirectoryEntrySize];
            put32(entry, _entries[i].type);
            put32(entry + 4, _entries[i].location.size);
            put32(entry + 8, _entries[i].location.rva);
            file.put(rva + i * kDirectoryEntrySize, entry, sizeof(entry));
        }
    }

private:
    struct Entry
    {
        uint32_t type;
        Location location;
    };
    Entry _entries[kMaxStreams];
    uint32_t _count = 0;
};

// The registers of the interrupted thread in the AMD64 CONTEXT layout.
Location writeContext(DumpFile& file, const ucontext_t& context)
{
    // Starts zeroed, so fields the signal context does not supply, such as the ds, es and ss
    // selectors, stay 0.
    uint8_t out[kContextSize] = {};
    const greg_t* gregs = context.uc_mcontext.gregs;
    // The kernel packs cs, gs and fs into one value, 16 bits each from the low end, which the next
    // lines unpack.
    const uint64_t csgsfs = static_cast<uint64_t>(gregs[REG_CSGSFS]);
    put32(out + 48, kContextAmd64Full);
    put16(out + 56, static_cast<uint16_t>(csgsfs & 0xffff));         // cs
    put16(out + 62, static_cast<uint16_t>((csgsfs >> 32) & 0xffff)); // fs
    put16(out + 64, static_cast<uint16_t>((csgsfs >> 16) & 0xffff)); // gs
    put32(out + 68, static_cast<uint32_t>(gregs[REG_EFL]));
    // CONTEXT stores the integer registers from offset 120 in this order, with rip right after
    // r15, which differs from the order of the gregs indices.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                         REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                         REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        put64(out + 120 + 8 * i, static_cast<uint64_t>(gregs[order[i]]));
    // fpregs can be null; MxCsr and the whole floating-point area then stay zero.
    if (const _libc_fpstate* fp = context.uc_mcontext.fpregs)
    {
        put32(out + 52, fp->mxcsr);
        static_assert(sizeof(_libc_fpstate) == 512, "FXSAVE image");
        // The kernel's FXSAVE image is copied whole into the CONTEXT floating-point save area at
        // offset 256.
        memcpy(out + 256, fp, sizeof(_libc_fpstate));
    }
    // Reserved after the buffer is filled, so the context takes the next free block of the file.
    Location location{kContextSize, file.reserve(kContextSize)};
    file.put(location.rva, out, sizeof(out));
    return location;
}

// Saves memory from `start` up to `size` bytes, clamped to the readable mapping holding it.
MemoryRange writeMemory(DumpFile& file, uint64_t start, uint64_t size)
{
    // Only the mapping holding start counts: bytes beyond its end are not saved even if the next
    // mapping continues the same region.
    const Mapping* mapping = findMapping(start);
    if (mapping == nullptr || !mapping->readable)
        return {start, 0, 0};
    if (size > mapping->end - start)
        size = mapping->end - start;
    // The size fits in 32 bits because writeMinidump asks for at most kStackToCapture bytes.
    MemoryRange range{start, static_cast<uint32_t>(size), file.reserve(size)};
    // A page that the maps show as readable but the kernel cannot read is written as zeros.
    file.putMemory(range.rva, start, size);
    return range;
}

// The GNU build id of the ELF image mapped at base, read from its notes in memory.
size_t readBuildId(uint64_t base, uint8_t* id, size_t capacity)
{
    Elf64_Ehdr header;
    // The ELF magic, the 64-bit class and the program header entry size are checked before any
    // offset from the header is used; every later read also goes through readMemory.
    if (!readMemory(&header, base, sizeof(header)) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return 0;
    // The load bias: base is where the segment at file offset 0 was mapped.
    uint64_t bias = base;
    // Pass 0 finds the load bias from the PT_LOAD segment at file offset 0; pass 1 walks the
    // PT_NOTE segments at bias plus their virtual address, so the bias must be known first.
    for (int pass = 0; pass < 2; ++pass)
    {
        // At most 256 program headers are examined in each pass.
        for (uint16_t i = 0; i < header.e_phnum && i < 256; ++i)
        {
            Elf64_Phdr segment;
            if (!readMemory(&segment, base + header.e_phoff + i * sizeof(Elf64_Phdr),
                            sizeof(segment)))
                return 0;
            if (pass == 0 && segment.p_type == PT_LOAD && segment.p_offset == 0)
            {
                // A library linked at address 0 gets bias = base; an executable linked at 0x400000
                // and mapped there gets bias 0, since its p_vaddr is already absolute.
                bias = base - (segment.p_vaddr & ~(kPageSize - 1));
                break;
            }
            if (pass == 1 && segment.p_type == PT_NOTE)
            {
                uint64_t note = bias + segment.p_vaddr;
                uint64_t end = note + segment.p_memsz;
                while (note + sizeof(Elf64_Nhdr) <= end)
                {
                    Elf64_Nhdr nhdr;
                    char name[4];
                    if (!readMemory(&nhdr, note, sizeof(nhdr)))
                        break;
                    uint64_t nameAt = note + sizeof(nhdr);
                    // Name and descriptor are each padded to 4 bytes: a 4-byte name puts the
                    // descriptor 16 bytes after the 12-byte note header's start.
                    uint64_t descAt = nameAt + ((nhdr.n_namesz + 3) & ~3u);
                    // Only an NT_GNU_BUILD_ID note named "GNU" with its NUL, whose descriptor fits
                    // the caller's buffer, is taken; its length is returned.
                    if (nhdr.n_type == NT_GNU_BUILD_ID && nhdr.n_namesz == 4 &&
                        nhdr.n_descsz <= capacity && readMemory(name, nameAt, 4) &&
                        memcmp(name, "GNU", 4) == 0 && readMemory(id, descAt, nhdr.n_descsz))
                        return nhdr.n_descsz;
                    // Other notes are skipped by their padded descriptor size; a note header that
                    // cannot be read ends the search in that segment.
                    note = descAt + ((nhdr.n_descsz + 3) & ~3u);
                }
            }
        }
    }
    // 0 when no build id could be read, which leaves the module without a CodeView record.
    return 0;
}

// A module is a run of mappings of one file, starting at its offset 0, of which one is
// executable. Calls visit(base, size, first mapping) for each; returns the number of modules.
template <typename Visit> uint32_t forEachModule(Visit visit)
{
    uint32_t count = 0;
    for (size_t i = 0; i < s_mappingCount;)
    {
        const Mapping& first = s_mappings[i];
        // Only paths beginning with '/' count as files; other named mappings never form modules,
        // apart from the vdso.
        bool isFile = first.pathLength > 0 && s_paths[first.path] == '/';
        bool isVdso = pathEquals(first, "[vdso]");
        size_t j = i + 1;
        bool executable = first.executable;
        // A file's run continues while the next mapping has the same inode and path, noting
        // whether any segment is executable; the vdso and anonymous memory are runs of one.
        if (isFile)
            for (;
                 j < s_mappingCount && s_mappings[j].inode == first.inode &&
                 s_mappings[j].pathLength == first.pathLength &&
                 memcmp(s_paths + s_mappings[j].path, s_paths + first.path, first.pathLength) == 0;
                 ++j)
                executable = executable || s_mappings[j].executable;
        // A run not starting at file offset 0, or with no executable segment, is passed over.
        if ((isFile || isVdso) && first.offset == 0 && executable)
        {
            // The size spans from the first mapping's start to the last one's end, including any
            // gaps between them.
            visit(first.start, s_mappings[j - 1].end - first.start, first);
            ++count;
        }
        i = j;
    }
    return count;
}

// Reserves a list stream of count entries and writes its count; the caller fills the entries.
Location reserveList(DumpFile& file, uint32_t count, uint32_t entrySize)
{
    // For 3 modules of 108 bytes this reserves 4 + 324 = 328 bytes.
    Location location{4 + count * entrySize, 0};
    location.rva = file.reserve(location.size);
    uint8_t countField[4];
    put32(countField, count);
    file.put(location.rva, countField, 4);
    return location;
}

Location writeModuleList(DumpFile& file)
{
    // The first pass only counts, so the list can be reserved before the second pass puts names
    // and records behind it; both passes walk the same s_mappings and so agree on the count.
    uint32_t count = forEachModule([](uint64_t, uint64_t, const Mapping&) {});
    Location location = reserveList(file, count, kModuleSize);
    uint32_t index = 0;
    forEachModule(
        [&](uint64_t base, uint64_t size, const Mapping& first)
        {
            uint8_t module[kModuleSize] = {};
            put64(module, base);
            // Module size is 32-bit in the format, so larger spans are clamped.
            put32(module + 8, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
            const char* name = s_paths + first.path;
            size_t nameLength = first.pathLength;
            if (name[0] == '[') // the vdso, under the name debuggers know it by
            {
                name = "linux-gate.so";
                nameLength = strlen(name);
            }
            // Offset 20 holds the RVA of the module name string.
            put32(module + 20, file.putString(name, nameLength));
            // Room for the 4-byte signature and a build id of up to 64 bytes; readBuildId rejects
            // longer ids.
            uint8_t record[4 + 64];
            size_t idLength = readBuildId(base, record + 4, sizeof(record) - 4);
            if (idLength > 0)
            {
                put32(record, kCodeViewElf);
                uint32_t recordSize = static_cast<uint32_t>(4 + idLength);
                uint32_t recordRva = file.reserve(recordSize);
                file.put(recordRva, record, recordSize);
                // The CodeView record's size and RVA go at offsets 76 and 80; without a build id
                // they stay zero.
                put32(module + 76, recordSize);
                put32(module + 80, recordRva);
            }
            // index follows the order of the counting pass, so the entries fill the reserved list
            // exactly.
            file.put(location.rva + 4 + index++ * kModuleSize, module, sizeof(module));
        });
    return location;
}

Location writeMemoryList(DumpFile& file, const MemoryRange* ranges, uint32_t rangeCount)
{
    uint32_t count = 0;
    // Counts only ranges actually saved, so an empty stack or code range leaves no blank
    // descriptor.
    for (uint32_t i = 0; i < rangeCount; ++i)
        count += ranges[i].size > 0;
    Location location = reserveList(file, count, kMemoryDescriptorSize);
    uint32_t index = 0;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        if (ranges[i].size == 0)
            continue;
        uint8_t descriptor[kMemoryDescriptorSize];
        put64(descriptor, ranges[i].start);
        put32(descriptor + 8, ranges[i].size);
        put32(descriptor + 12, ranges[i].rva);
        file.put(location.rva + 4 + index++ * kMemoryDescriptorSize, descriptor,
                 sizeof(descriptor));
    }
    return location;
}

Location writeThreadList(DumpFile& file, pid_t tid, const MemoryRange& stack, Location context)
{
    // Lists the crashing thread only, with its saved stack and the shared context; the remaining
    // fields of the record stay zero.
    uint8_t out[4 + kThreadSize] = {};
    put32(out, 1);
    uint8_t* thread = out + 4;
    put32(thread, static_cast<uint32_t>(tid));
    put64(thread + 24, stack.start);
    put32(thread + 32, stack.size);
    put32(thread + 36, stack.rva);
    put32(thread + 40, context.size);
    put32(thread + 44, context.rva);
    Location location{sizeof(out), file.reserve(sizeof(out))};
    file.put(location.rva, out, sizeof(out));
    return location;
}

Location writeException(DumpFile& file, const CrashContext& crash, Location context)
{
    uint8_t out[kExceptionStreamSize] = {};
    // The record names the thread, then stores the signal number as the exception code and si_code
    // as the flags.
    put32(out, static_cast<uint32_t>(crash.tid));
    put32(out + 8, static_cast<uint32_t>(crash.signal));
    put32(out + 12, static_cast<uint32_t>(crash.info->si_code));
    // Signals sent by a process carry the sender there, not an address.
    if (crash.info->si_code > 0)
        put64(out + 24, reinterpret_cast<uint64_t>(crash.info->si_addr));
    // Points at the same context block as the thread list instead of writing a second copy.
    put32(out + 160, context.size);
    put32(out + 164, context.rva);
    Location location{sizeof(out), file.reserve(sizeof(out))};
    file.put(location.rva, out, sizeof(out));
    return location;
}

uint8_t countProcessors()
{
    cpu_set_t set;
    // The raw system call returns how many bytes of the mask the kernel filled, which may be fewer
    // than sizeof(set); only those bytes are counted.
    long size = syscall(SYS_sched_getaffinity, 0, sizeof(set), &set);
    if (size <= 0)
        return 1;
    int count = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&set);
    for (long i = 0; i < size; ++i)
        count += __builtin_popcount(bytes[i]);
    // The format keeps the count in one byte, so it is clamped to 1..255.
    return static_cast<uint8_t>(count > 255 ? 255 : count < 1 ? 1 : count);
}

Location writeSystemInfo(DumpFile& file)
{
    uint8_t out[kSystemInfoSize] = {};
    put16(out, kArchitectureAmd64);
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor text in ebx, edx, ecx order; storing them in that order keeps the
    // 12 bytes readable as text.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    {
        put32(out + 32, ebx); // the vendor text, "GenuineIntel" or "AuthenticAMD"
        put32(out + 36, edx);
        put32(out + 40, ecx);
        bool amd = ebx == 0x68747541; // "Auth"
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        {
            // Following the CPUID rules, eax 0x00a20f12 gives family 0xf + 0x0a = 0x19, model 0x1
            // + (0x2 << 4) = 0x21 and stepping 2, stored as 0x19 and revision 0x2102.
            unsigned int family = (eax >> 8) & 0xf;
            unsigned int model = (eax >> 4) & 0xf;
            if (family == 0xf)
                family += (eax >> 20) & 0xff;
            if (family == 0x6 || family >= 0xf)
                model += ((eax >> 16) & 0xf) << 4;
            put16(out + 2, static_cast<uint16_t>(family));
            put16(out + 4, static_cast<uint16_t>((model << 8) | (eax & 0xf)));
            put32(out + 44, eax);
            put32(out + 48, edx);
        }
        // The extended feature bits from leaf 0x80000001 are stored only for AMD processors.
        if (amd && __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
            put32(out + 52, edx);
    }
    out[6] = countProcessors();
    // Offset 20 is the platform id; offset 24 receives the RVA of the uname text below.
    put32(out + 20, kPlatformLinux);

    struct utsname names;
    if (syscall(SYS_uname, &names) == 0)
    {
        // Four fields of at most sizeof(sysname) bytes each plus three separators fit in this
        // buffer.
        char text[sizeof(names.sysname) * 4 + 4];
        size_t length = 0;
        const char* parts[] = {names.sysname, names.release, names.version, names.machine};
        for (const char* part : parts)
        {
            if (length > 0)
                text[length++] = ' ';
            for (size_t i = 0; part[i] != '\0' && i < sizeof(names.sysname); ++i)
                text[length++] = part[i];
        }
        // Kernel name, release, version and machine, separated by spaces, stored as the CSD
        // version string.
        put32(out + 24, file.putString(text, length));
    }
    Location location{sizeof(out), file.reserve(sizeof(out))};
    file.put(location.rva, out, sizeof(out));
    return location;
}

void addFileStream(DumpFile& file, Directory& directory, uint32_t type, const char* path)
{
    // A file that cannot be opened adds no directory entry; an empty one still gets a zero-length
    // stream.
    Location location{};
    if (file.putFile(path, location.rva, location.size))
        directory.add(type, location);
}

} // namespace

bool writeMinidump(int fd, const CrashContext& crash)
{
#if defined(__x86_64__)
    // Must come first: every memory read, range clamp and module walk below uses the mappings it
    // fills.
    readMappings();
    DumpFile file(fd);
    // The header and a directory for kMaxStreams entries take offset 0 before any stream, so the
    // directory starts at RVA 32 however many streams follow.
    const uint32_t directoryRva =
        file.reserve(kHeaderSize + kMaxStreams * kDirectoryEntrySize) + kHeaderSize;
    Directory directory;

    const greg_t* gregs = crash.context->uc_mcontext.gregs;
    const uint64_t sp = static_cast<uint64_t>(gregs[REG_RSP]);
    const uint64_t ip = static_cast<uint64_t>(gregs[REG_RIP]);

    // The context is written once and shared by the thread list and the exception stream.
    Location context = writeContext(file, *crash.context);
    MemoryRange ranges[2];
    // The stack is saved from the start of the page holding rsp upwards, clamped to that mapping's
    // end.
    ranges[0] = writeMemory(file, sp & ~(kPageSize - 1), kStackToCapture);
    const Mapping* code = findMapping(ip);
    // Up to 128 bytes before the instruction, moved forward to the mapping's start: with ip 0x40
    // past the start, the 256 bytes saved begin at the start itself.
    uint64_t codeStart = ip - kInstructionMemory / 2;
    if (code != nullptr && codeStart < code->start)
        codeStart = code->start;
    // An ip outside every mapping gives an empty range, which writeMemoryList leaves out.
    ranges[1] =
        code != nullptr ? writeMemory(file, codeStart, kInstructionMemory) : MemoryRange{ip, 0, 0};

    // Streams land in the file in call order; the directory only records where each one was
    // placed.
    directory.add(kThreadListStream, writeThreadList(file, crash.tid, ranges[0], context));
    directory.add(kModuleListStream, writeModuleList(file));
    directory.add(kMemoryListStream, writeMemoryList(file, ranges, 2));
    directory.add(kExceptionStream, writeException(file, crash, context));
    directory.add(kSystemInfoStream, writeSystemInfo(file));
    // Each /proc file is copied whole as its own stream; /proc/self/maps is read again here,
    // separately from the list parsed at the start.
    addFileStream(file, directory, kLinuxProcStatus, "/proc/self/status");
    addFileStream(file, directory, kLinuxCmdLine, "/proc/self/cmdline");
    addFileStream(file, directory, kLinuxAuxv, "/proc/self/auxv");
    addFileStream(file, directory, kLinuxMaps, "/proc/self/maps");

    timespec now{};
    // Only the seconds go into the header's 32-bit time stamp.
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    uint8_t header[kHeaderSize] = {};
    put32(header, kSignature);
    put32(header + 4, kVersion);
    put32(header + 8, directory.count());
    put32(header + 12, directoryRva);
    put32(header + 20, static_cast<uint32_t>(now.tv_sec));
    directory.write(file, directoryRva);
    // The header is written last, once the directory count is known.
    file.put(0, header, sizeof(header));
    // False if any reservation or write failed; the file may then hold a partial dump.
    return file.ok();
#else
    (void)fd;
    (void)crash;
    // Other architectures write nothing and report failure.
    return false;
#endif
}

} // namespace mvl
