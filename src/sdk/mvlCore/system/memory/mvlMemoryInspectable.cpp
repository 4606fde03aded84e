// The memory inspectables and the reader of JSON allocation logs.
#include "mvlCore/system/memory/mvlMemoryInspectable.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/log/mvlLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mvl
{

// Copies allocation records and resolved stack lines into inspectable objects owned by
// MemoryAllocationLogInspectable, either from arrays already in memory (instantiate, then build)
// or by parsing the four JSON texts of a log (loadJSONLog). A strict JsonCursor reads each text.
// Allocation and deallocation records go into one vector, call stacks become a flat list of stack
// line ids, and stack lines carry addresses and names. Each record's call stack index is then
// turned into the addresses of the lines it names, and each line becomes a resolved frame
// registered in the address map. Every load first calls destroy(), so a log holds only what its
// last load built.
MVL_DEFINE_RTTI(MemoryAllocationInspectable, "mvl::MemoryAllocationInspectable",
                "d2c63c89-c078-415a-9c28-02af196279ef", nullptr)
MVL_DEFINE_RTTI(ResolvedStackFrameInspectable, "mvl::ResolvedStackFrameInspectable",
                "5e14f07f-7224-40a3-b582-e6355db623c3", nullptr)
MVL_DEFINE_RTTI(MemoryAllocationLogInspectable, "mvl::MemoryAllocationLogInspectable",
                "844a7f38-fb00-4a94-af8b-0dd7461deed4", nullptr)

namespace
{

// Allocates length + 1 chars, copies exactly length bytes and adds the NUL, so the source need not
// be terminated; the caller owns the result and frees it with delete[].
char* copyName(const char* text, size_t length)
{
    char* copy = new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

MemoryAllocationInspectable::~MemoryAllocationInspectable()
{
    delete[] _stackFrames;
}

void MemoryAllocationInspectable::instantiate(const MemoryAllocationInfo& allocationInfo)
{
    MVL_ASSERT(allocationInfo._stackFrameCount < INT32_MAX);
    _allocationId = allocationInfo._allocationId;
    _allocatedSize = allocationInfo._allocatedSize;
    _requestedSize = allocationInfo._requestedSize;
    _pointer = allocationInfo._pointer;
    _returnedPointer = allocationInfo._returnedPointer;
    _time = allocationInfo._time;
    _frame = allocationInfo._frame;
    _thread = allocationInfo._thread;
    _statId = allocationInfo._statId;
    // Clamps the count: a record claiming more than kMaxFrames frames keeps only its first
    // kMaxFrames addresses.
    const unsigned int count = allocationInfo._stackFrameCount < StackCapture::kMaxFrames
                                   ? allocationInfo._stackFrameCount
                                   : StackCapture::kMaxFrames;
    // The old array is freed before the new one is made, so instantiating the same object twice
    // does not leak.
    delete[] _stackFrames;
    _stackFrameCount = static_cast<int32_t>(count);
    // An empty array too, so that every record owns one.
    _stackFrames = new uint64_t[count > 0 ? count : 1];
    MVL_ASSERT(_stackFrames != NULL);
    // With count 0 this copies nothing into the one-element array.
    memcpy(_stackFrames, allocationInfo._stackFrames, count * sizeof(uint64_t));
}

ResolvedStackFrameInspectable::~ResolvedStackFrameInspectable()
{
    delete[] _fileName;
    delete[] _functionName;
}

void ResolvedStackFrameInspectable::instantiate(const StackFrameResolved& frame)
{
    // strnlen is bounded by sizeof the field, so a name that fills it without a NUL still stops at
    // its end.
    const size_t fileNameLength = strnlen(frame.file, sizeof(frame.file));
    const size_t functionNameLength = strnlen(frame.function, sizeof(frame.function));
    MVL_ASSERT(fileNameLength < INT32_MAX);
    MVL_ASSERT(functionNameLength < INT32_MAX);
    delete[] _fileName;
    delete[] _functionName;
    // The stored lengths include the terminator, which getAllocatedSize relies on; "main" gives 5.
    _fileNameLength = static_cast<int32_t>(fileNameLength + 1);
    _functionNameLength = static_cast<int32_t>(functionNameLength + 1);
    _fileName = copyName(frame.file, fileNameLength);
    _functionName = copyName(frame.function, functionNameLength);
    MVL_ASSERT(_fileName != NULL);
    MVL_ASSERT(_functionName != NULL);
    _line = frame.line;
    _address = frame.address;
}

MemoryAllocationLogInspectable::~MemoryAllocationLogInspectable()
{
    destroy();
}

bool MemoryAllocationLogInspectable::instantiate(size_t allocationCount,
                                                 const MemoryAllocationInfo* allocations,
                                                 size_t resolvedAddressCount,
                                                 const StackFrameResolved* resolvedAddresses)
{
    MVL_ASSERT(0 < allocationCount && allocationCount < INT32_MAX);
    MVL_ASSERT(0 < resolvedAddressCount && resolvedAddressCount < INT32_MAX);
    // build() replaces whatever the log held before.
    build(allocationCount, allocations, resolvedAddressCount, resolvedAddresses);
    return true;
}

void MemoryAllocationLogInspectable::build(size_t allocationCount,
                                           const MemoryAllocationInfo* allocations,
                                           size_t resolvedAddressCount,
                                           const StackFrameResolved* resolvedAddresses)
{
    // Emptying first frees the arrays of an earlier build or load.
    destroy();
    _allocations = new MemoryAllocationInspectable[allocationCount];
    MVL_ASSERT(_allocations != NULL);
    _allocationCount = allocationCount;
    for (size_t i = 0; i < allocationCount; ++i)
        _allocations[i].instantiate(allocations[i]);
    _resolvedAddresses = new ResolvedStackFrameInspectable[resolvedAddressCount];
    MVL_ASSERT(_resolvedAddresses != NULL);
    _resolvedAddressCount = resolvedAddressCount;
    for (size_t i = 0; i < resolvedAddressCount; ++i)
    {
        _resolvedAddresses[i].instantiate(resolvedAddresses[i]);
        // Maps the frame's address to its index in _resolvedAddresses, which findResolvedAddress
        // uses to return the object.
        _addressToResolvedAddress.insert(resolvedAddresses[i].address, static_cast<int>(i));
    }
}

void MemoryAllocationLogInspectable::destroy()
{
    delete[] _allocations;
    _allocations = nullptr;
    _allocationCount = 0;
    delete[] _resolvedAddresses;
    _resolvedAddresses = nullptr;
    _resolvedAddressCount = 0;
    _addressToResolvedAddress.clear();
}

size_t MemoryAllocationLogInspectable::getAllocatedSize() const
{
    // Two records of 3 frames each and one line with file "a.c" and function "f" give 2 *
    // sizeof(MemoryAllocationInspectable) + sizeof(ResolvedStackFrameInspectable) + 48 + 4 + 2.
    size_t bytes = _allocationCount * sizeof(MemoryAllocationInspectable) +
                   _resolvedAddressCount * sizeof(ResolvedStackFrameInspectable);
    for (size_t i = 0; i < _allocationCount; ++i)
        bytes += _allocations[i].getAllocatedSize();
    for (size_t i = 0; i < _resolvedAddressCount; ++i)
        bytes += _resolvedAddresses[i].getAllocatedSize();
    return bytes;
}

const ResolvedStackFrameInspectable*
MemoryAllocationLogInspectable::findResolvedAddress(unsigned long address) const
{
    auto found = _addressToResolvedAddress.find(address);
    // The map's value is an index into _resolvedAddresses.
    return found != _addressToResolvedAddress.end() ? &_resolvedAddresses[found->value()] : nullptr;
}

namespace
{

// Reads the JSON shapes MemoryOutputterJSON writes, strictly: a top-level array of flat objects
// with known keys, each once, or of arrays of non-negative integers. Bounded by the text: no
// recursion, and what is kept per element is of the size of its text.
class JsonCursor
{
public:
    // Reads [text, text + size); the text needs no terminating NUL.
    JsonCursor(const char* text, size_t size) : _at(text), _end(text + size) {}

    // Skips whitespace before testing, so every token may be preceded by spaces.
    bool consume(char c)
    {
        skipSpace();
        if (_at < _end && *_at == c)
        {
            ++_at;
            return true;
        }
        return false;
    }
    // True only when nothing but whitespace remains.
    bool atEnd()
    {
        skipSpace();
        return _at == _end;
    }

    /// A string; the escapes \" \\ \/ \b \f \n \r \t are decoded, \u is refused.
    bool readString(std::string& out)
    {
        out.clear();
        if (!consume('"'))
            return false;
        // Raw characters, control characters included, are kept as they are; a text ending before
        // the closing quote fails at the final consume.
        while (_at < _end && *_at != '"')
        {
            char c = *_at++;
            if (c == '\\')
            {
                if (_at == _end)
                    return false;
                const char escaped = *_at++;
                const char* from = "\"\\/bfnrt";
                const char* to = "\"\\/\b\f\n\r\t";
                // Finds the escape's index in the eight-char list and takes the same index in the
                // decoded list: 'n' is at 5, and the decoded list holds '\n' at 5.
                const char* which = static_cast<const char*>(memchr(from, escaped, 8));
                if (which == nullptr)
                    return false;
                c = to[which - from];
            }
            out.push_back(c);
        }
        return consume('"');
    }

    /// An integer in [minimum, maximum].
    bool readInteger(int64_t minimum, uint64_t maximum, int64_t& signedValue, uint64_t& value)
    {
        skipSpace();
        const bool negative = _at < _end && *_at == '-';
        const char* digits = negative ? _at + 1 : _at;
        const char* stop = digits;
        // Scans at most 20 digits; leading zeros are accepted.
        while (stop < _end && *stop >= '0' && *stop <= '9' && stop - digits < 20)
            ++stop;
        // No digits, or a 21st digit, refuses the number.
        if (stop == digits || (stop < _end && *stop >= '0' && *stop <= '9'))
            return false;
        value = 0;
        for (const char* d = digits; d < stop; ++d)
        {
            const uint64_t digit = static_cast<uint64_t>(*d - '0');
            // Refuses once value * 10 + digit would exceed UINT64_MAX, so "18446744073709551616"
            // fails on its last digit.
            if (value > (UINT64_MAX - digit) / 10)
                return false;
            value = value * 10 + digit;
        }
        _at = stop;
        if (negative)
        {
            // The largest magnitude allowed is -minimum, computed without signed overflow. For
            // INT32_MIN the bound is 2147483647 + 1, so "-2147483648" passes and "-2147483649"
            // fails. For minimum 0 the bound wraps to 0, so only "-0" passes.
            if (value > static_cast<uint64_t>(-(minimum + 1)) + 1)
                return false;
            // Written as -(value - 1) - 1 so that a magnitude of 2^63 yields INT64_MIN without
            // overflowing.
            signedValue = value == 0 ? 0 : -static_cast<int64_t>(value - 1) - 1;
            return true;
        }
        if (value > maximum)
            return false;
        // Unsigned values above INT64_MAX leave signedValue at INT64_MAX; readUnsigned discards it
        // anyway.
        signedValue = value <= INT64_MAX ? static_cast<int64_t>(value) : INT64_MAX;
        return true;
    }
    bool readUnsigned(uint64_t maximum, uint64_t& value)
    {
        int64_t ignored;
        return readInteger(0, maximum, ignored, value);
    }
    bool readSigned(int64_t minimum, int64_t maximum, int64_t& value)
    {
        uint64_t ignored;
        return readInteger(minimum, static_cast<uint64_t>(maximum), value, ignored);
    }

    bool readDouble(double& value)
    {
        skipSpace();
        const char* stop = _at;
        // The '\0' test is needed because strchr matches the terminator of its set. A token is at
        // most 64 chars long.
        while (stop < _end && stop - _at < 64 && strchr("+-.0123456789eE", *stop) != nullptr &&
               *stop != '\0')
            ++stop;
        if (stop == _at)
            return false;
        const std::string token(_at, stop);
        char* parsed = nullptr;
        errno = 0;
        // strtod parses a copy, so it cannot read past _end. The whole token must parse, so "1-2"
        // fails, and "1e999" fails on ERANGE.
        value = strtod(token.c_str(), &parsed);
        if (parsed != token.c_str() + token.size() || errno == ERANGE)
            return false;
        _at = stop;
        return true;
    }

    /// "0x" and hexadecimal digits, in a string.
    bool readHexString(uint64_t& value)
    {
        std::string text;
        // Between 3 and 18 chars means 1 to 16 hex digits after a lowercase "0x", which always
        // fits 64 bits, so no overflow check follows.
        if (!readString(text) || text.size() < 3 || text.size() > 18 || text[0] != '0' ||
            text[1] != 'x')
            return false;
        value = 0;
        for (size_t i = 2; i < text.size(); ++i)
        {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<uint64_t>(digit);
        }
        return true;
    }

    /// Walks "[ element, ... ]", calling element() at each; false when it fails or the list is
    /// malformed.
    template <typename Element> bool readList(Element element)
    {
        return readSequence('[', ']', element);
    }

    /// Walks a flat object, calling member(key) with the cursor on each value; each key of
    /// `keys` once, no other key.
    template <typename Member>
    bool readObject(const char* const* keys, size_t keyCount, uint32_t& seen, Member member)
    {
        // seen gets bit k for key k, so keys must number at most 32; callers test it afterwards
        // for required keys.
        seen = 0;
        std::string key;
        return readSequence('{', '}',
                            [&]
                            {
                                if (!readString(key) || !consume(':'))
                                    return false;
                                for (size_t k = 0; k < keyCount; ++k)
                                {
                                    if (key != keys[k])
                                        continue;
                                    // A key given twice refuses the object.
                                    if ((seen & (1u << k)) != 0)
                                        return false;
                                    seen |= 1u << k;
                                    return member(k);
                                }
                                // A key not in the list refuses the object.
                                return false;
                            });
    }

private:
    // An empty sequence is accepted. After each comma an element must follow, so "[1,]" fails.
    template <typename Element> bool readSequence(char open, char close, Element element)
    {
        if (!consume(open))
            return false;
        if (consume(close))
            return true;
        do
        {
            if (!element())
                return false;
        } while (consume(','));
        return consume(close);
    }

    // The four JSON whitespace characters only.
    void skipSpace()
    {
        while (_at < _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t'))
            ++_at;
    }

    const char* _at;
    const char* _end;
};

// A record as read, before its call stack is turned into addresses.
struct LogRecord
{
    MemoryAllocationInfo info; // frames not yet filled
    // Index of the record's call stack in the stacks file, checked against the stack count after
    // loading.
    uint64_t callStack;
};

// Order matches kRecordKeys; each value is also the record's bit in readObject's seen mask.
enum RecordKey
{
    kA,
    kPtr,
    kRt,
    kSz,
    kReq,
    kTh,
    kT,
    kFrm,
    kStId,
    kId,
    kSt,
    kRecordKeyCount
};
const char* const kRecordKeys[kRecordKeyCount] = {"a", "ptr", "rt",   "sz", "req", "th",
                                                  "t", "frm", "stId", "Id", "st"};

// The allocations flag chooses which "a" value is required and whether "req" must or must not
// appear. Records are appended, so deallocations read after allocations follow them.
bool readRecords(JsonCursor& cursor, bool allocations, std::vector<LogRecord>& records)
{
    return cursor.readList(
        [&]
        {
            LogRecord record{};
            uint64_t kind = 0, value = 0;
            int64_t size = 0;
            uint32_t seen = 0;
            const bool read = cursor.readObject(
                kRecordKeys, kRecordKeyCount, seen,
                [&](size_t key)
                {
                    MemoryAllocationInfo& info = record.info;
                    switch (key)
                    {
                    case kA:
                        // The maximum of 1 limits "a" to 0 or 1.
                        return cursor.readUnsigned(1, kind);
                    case kPtr:
                    case kRt:
                        if (!cursor.readHexString(value))
                            return false;
                        (key == kPtr ? info._pointer : info._returnedPointer) =
                            reinterpret_cast<void*>(static_cast<uintptr_t>(value));
                        return true;
                    case kSz:
                    case kReq:
                        // Both sizes must fit int32_t.
                        if (!cursor.readSigned(INT32_MIN, INT32_MAX, size))
                            return false;
                        (key == kSz ? info._allocatedSize : info._requestedSize) =
                            static_cast<int32_t>(size);
                        return true;
                    case kTh:
                        return cursor.readUnsigned(UINT64_MAX, info._thread);
                    case kT:
                        return cursor.readDouble(info._time);
                    case kFrm:
                        return cursor.readUnsigned(UINT64_MAX, info._frame);
                    case kStId:
                        if (!cursor.readUnsigned(UINT32_MAX, value))
                            return false;
                        info._statId = static_cast<unsigned int>(value);
                        return true;
                    case kId:
                        return cursor.readUnsigned(UINT64_MAX, info._allocationId);
                    default:
                        // Only kSt reaches here: the call stack index.
                        return cursor.readUnsigned(UINT64_MAX, record.callStack);
                    }
                });
            // Every key but "req", which allocations have and deallocations have not.
            const uint32_t needed = ((1u << kRecordKeyCount) - 1) & ~(1u << kReq);
            // The mask of all 11 keys, 0x7FF, without bit 4 of "req", is 0x7EF.
            if (!read || (seen & needed) != needed || kind != (allocations ? 1u : 0u) ||
                ((seen & (1u << kReq)) != 0) != allocations)
                return false;
            // "a" must be 1 in allocations and 0 in deallocations, and "req" must appear exactly
            // when reading allocations.
            if (!allocations)
            {
                // Written with the size made positive; held as the capture had it.
                record.info._allocatedSize = -record.info._allocatedSize;
                record.info._requestedSize = 0;
            }
            records.push_back(record);
            return true;
        });
}

// The call stacks, flattened: the stack line ids of stack i are ids[starts[i] .. starts[i+1]).
struct CallStacks
{
    std::vector<uint32_t> ids;
    // Starts with 0, so the stack count is starts.size() - 1 and stack i ends where stack i + 1
    // starts.
    std::vector<size_t> starts{0};
};

bool readCallStacks(JsonCursor& cursor, CallStacks& stacks)
{
    return cursor.readList(
        [&]
        {
            const bool read = cursor.readList(
                [&]
                {
                    uint64_t id;
                    if (!cursor.readUnsigned(INT32_MAX, id) ||
                        stacks.ids.size() - stacks.starts.back() >= StackCapture::kMaxFrames)
                        return false;
                    stacks.ids.push_back(static_cast<uint32_t>(id));
                    return true;
                });
            // The end of the stack is pushed even when its list failed; the outer readList then
            // fails anyway.
            stacks.starts.push_back(stacks.ids.size());
            return read;
        });
}

// One entry of the stacklines file.
struct StackLine
{
    uint64_t address;
    uint64_t line;
    std::string function;
    std::string file;
};

bool readStackLines(JsonCursor& cursor, std::vector<StackLine>& lines)
{
    static const char* const kKeys[] = {"address", "fn", "f", "l", "s"};
    return cursor.readList(
        [&]
        {
            StackLine line{};
            std::string shortName;
            uint32_t seen = 0;
            const bool read =
                cursor.readObject(kKeys, 5, seen,
                                  [&](size_t key)
                                  {
                                      switch (key)
                                      {
                                      case 0:
                                          return cursor.readHexString(line.address);
                                      case 1:
                                          return cursor.readString(line.function);
                                      case 2:
                                          return cursor.readString(line.file);
                                      case 3:
                                          return cursor.readUnsigned(UINT64_MAX, line.line);
                                      default:
                                          // "s" is read for its syntax and dropped.
                                          return cursor.readString(shortName);
                                      }
                                  });
            // 0xF requires "address", "fn", "f" and "l"; "s" is optional.
            if (!read || (seen & 0xF) != 0xF)
                return false;
            lines.push_back(std::move(line));
            return true;
        });
}

// Succeeds only when the reader accepts and nothing but whitespace follows; otherwise it logs
// which file failed.
template <typename Reader>
bool readWhole(const char* text, size_t size, const char* what, Reader reader)
{
    JsonCursor cursor(text, size);
    if (reader(cursor) && cursor.atEnd())
        return true;
    MVL_LOG_ERROR("memory log: damaged " << what << " file");
    return false;
}

// Reads the whole file in binary; false when it cannot be opened or a read error occurs.
bool readFileText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

} // namespace

bool MemoryAllocationLogInspectable::loadJSONLog(const MemoryLogTexts& texts)
{
    destroy();
    std::vector<LogRecord> records;
    CallStacks stacks;
    std::vector<StackLine> lines;
    // The four texts are parsed in order and the first failure stops the load, with the object
    // still empty.
    if (!readWhole(texts.allocs, texts.allocsSize, "allocs",
                   [&](JsonCursor& c) { return readRecords(c, true, records); }) ||
        !readWhole(texts.frees, texts.freesSize, "frees",
                   [&](JsonCursor& c) { return readRecords(c, false, records); }) ||
        !readWhole(texts.stacks, texts.stacksSize, "stacks",
                   [&](JsonCursor& c) { return readCallStacks(c, stacks); }) ||
        !readWhole(texts.stackLines, texts.stackLinesSize, "stacklines",
                   [&](JsonCursor& c) { return readStackLines(c, lines); }))
        return false;
    const size_t stackCount = stacks.starts.size() - 1;
    // Indices are stored as int in the address map and as int32 counts, so larger logs are
    // refused.
    if (records.size() >= INT32_MAX || lines.size() >= INT32_MAX)
    {
        MVL_LOG_ERROR("memory log: too many records");
        return false;
    }
    // Every stack line id is checked before anything is allocated, so this failure leaves nothing
    // to free.
    for (uint32_t id : stacks.ids)
    {
        if (id >= lines.size())
        {
            MVL_LOG_ERROR("memory log: call stack names stack line " << id << " of "
                                                                     << lines.size());
            return false;
        }
    }

    // The array is made before each record's stack index is checked; a bad index frees it through
    // destroy().
    _allocations = new MemoryAllocationInspectable[records.size()];
    _allocationCount = records.size();
    for (size_t i = 0; i < records.size(); ++i)
    {
        MemoryAllocationInfo& info = records[i].info;
        if (records[i].callStack >= stackCount)
        {
            MVL_LOG_ERROR("memory log: record " << i << " names call stack " << records[i].callStack
                                                << " of " << stackCount);
            destroy();
            return false;
        }
        // With starts [0, 3, 5, 9], stack 2 covers ids[5..9): four frames, each the address of the
        // stack line its id names.
        const size_t first = stacks.starts[records[i].callStack];
        info._stackFrameCount =
            static_cast<unsigned int>(stacks.starts[records[i].callStack + 1] - first);
        for (unsigned int k = 0; k < info._stackFrameCount; ++k)
            info._stackFrames[k] = lines[stacks.ids[first + k]].address;
        // instantiate copies the record and its frame addresses; at most kMaxFrames frames are
        // possible here.
        _allocations[i].instantiate(info);
    }

    _resolvedAddresses = new ResolvedStackFrameInspectable[lines.size()];
    _resolvedAddressCount = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        ResolvedStackFrameInspectable& resolved = _resolvedAddresses[i];
        // Fields are filled directly because the source is a StackLine rather than a
        // StackFrameResolved, and the names are copied in full, whatever their length.
        resolved._fileNameLength = static_cast<int32_t>(lines[i].file.size() + 1);
        resolved._functionNameLength = static_cast<int32_t>(lines[i].function.size() + 1);
        resolved._fileName = copyName(lines[i].file.data(), lines[i].file.size());
        resolved._functionName = copyName(lines[i].function.data(), lines[i].function.size());
        resolved._line = lines[i].line;
        resolved._address = lines[i].address;
        // An address listed twice keeps its first line.
        if (!_addressToResolvedAddress.contains(lines[i].address))
            _addressToResolvedAddress.insert(lines[i].address, static_cast<int>(i));
    }
    return true;
}

bool MemoryAllocationLogInspectable::loadJSONLog(const char* basePath)
{
    destroy();
    std::string texts[4];
    const char* kinds[4] = {memorylog::kAllocs, memorylog::kFrees, memorylog::kStacks,
                            memorylog::kStackLines};
    // The name of each file, built from the kind, the base path and the "json" extension, goes
    // into this buffer.
    char path[1024];
    for (int i = 0; i < 4; ++i)
    {
        if (!memorylog::makeFileName(path, kinds[i], basePath, "json") ||
            !readFileText(path, texts[i]))
        {
            MVL_LOG_ERROR("memory log: cannot read " << path);
            return false;
        }
    }
    // The strings outlive the call, so the pointers handed over stay valid for the whole parse.
    return loadJSONLog(MemoryLogTexts{texts[0].data(), texts[0].size(), texts[1].data(),
                                      texts[1].size(), texts[2].data(), texts[2].size(),
                                      texts[3].data(), texts[3].size()});
}

} // namespace mvl
