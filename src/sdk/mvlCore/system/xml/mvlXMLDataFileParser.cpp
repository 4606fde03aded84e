// XMLDataFileParser: rapidxml parsing into DataItem trees, include resolution and XML printing.
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/utils/mvlFileDir.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits.h>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

// rapidxml takes its node memory in blocks of this size after the first 64 KiB; each new block is
// where the nesting guard below looks at the stack (so at most this many bytes of nodes, about 170
// levels, can be added between two looks).
#define RAPIDXML_DYNAMIC_POOL_SIZE (16 * 1024)
#include <rapidxml/rapidxml.hpp>

namespace mvl
{
namespace
{

constexpr int kParseFlags = rapidxml::parse_no_data_nodes;
using XmlNode = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;

// ---- nesting depth, bounded while rapidxml parses ----
//
// rapidxml parses one level of element nesting per level of its own recursion, so deeply nested
// (hostile) text could exhaust the stack. Every level allocates its element node from the
// document's pool before going deeper, and the pool asks allocatePoolBlock for a new block after
// each RAPIDXML_DYNAMIC_POOL_SIZE bytes. allocatePoolBlock measures how far the stack has grown
// since the parse began and stops the parse once that growth shows more nesting than allowed. The
// stack taken per level is measured once per process by parsing two small documents whose pool
// first runs out at known depths. The parse thus never goes more than one pool block of nodes past
// the limit, and the conversion checks the exact depth of everything the parse accepted.

struct NestingTooDeep
{
};

struct NestingGuard
{
    uintptr_t start = 0;           // frame of parseGuarded
    size_t limit = SIZE_MAX;       // stack growth beyond which the parse stops
    size_t growthAtFirstBlock = 0; // for the measurement
};
thread_local NestingGuard tNestingGuard;

size_t stackGrowthSince(uintptr_t start)
{
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < start ? start - here : here - start;
}

__attribute__((noinline)) void* allocatePoolBlock(std::size_t size)
{
    NestingGuard& guard = tNestingGuard;
    size_t growth = stackGrowthSince(guard.start);
    if (guard.growthAtFirstBlock == 0)
        guard.growthAtFirstBlock = growth;
    if (growth > guard.limit)
        throw NestingTooDeep();
    void* block = malloc(size);
    if (block == nullptr)
        throw std::bad_alloc(); // as rapidxml's own pool does
    return block;
}

void freePoolBlock(void* block)
{
    free(block);
}

// Parses text into document, throwing NestingTooDeep once the stack has grown by more than limit.
__attribute__((noinline)) void parseGuarded(XmlDocument& document, char* text, size_t limit)
{
    NestingGuard& guard = tNestingGuard;
    guard.start = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    guard.limit = limit;
    guard.growthAtFirstBlock = 0;
    document.set_allocator(allocatePoolBlock, freePoolBlock);
    document.parse<kParseFlags>(text);
}

// Stack growth when the pool first needs a block while parsing `depth` nested elements holding
// more empty elements than the document's own 64 KiB of pool can take: measured at one of those,
// depth + 1 levels deep.
size_t growthAtDepth(unsigned int depth)
{
    std::string text;
    for (unsigned int i = 0; i < depth; ++i)
        text += "<a>";
    for (size_t i = 0; i < RAPIDXML_STATIC_POOL_SIZE / sizeof(XmlNode) + 64; ++i)
        text += "<b/>";
    for (unsigned int i = 0; i < depth; ++i)
        text += "</a>";
    std::unique_ptr<XmlDocument> document(new XmlDocument());
    parseGuarded(*document, &text[0], SIZE_MAX);
    return tNestingGuard.growthAtFirstBlock;
}

struct StackPerLevel
{
    size_t base;     // growth before the first level
    size_t perLevel; // growth per level of nesting
};

const StackPerLevel& stackPerLevel()
{
    static const StackPerLevel measured = []
    {
        constexpr unsigned int shallow = 4, deep = 36;
        size_t atShallow = growthAtDepth(shallow), atDeep = growthAtDepth(deep);
        MVL_ASSERT_MSG(atShallow != 0 && atDeep > atShallow,
                       "the stack must grow with nesting for the parse to be bounded");
        size_t perLevel = (atDeep - atShallow + (deep - shallow - 1)) / (deep - shallow);
        size_t levels = (shallow + 1) * perLevel;
        return StackPerLevel{atShallow > levels ? atShallow - levels : 0, perLevel};
    }();
    return measured;
}

// The stack growth of a parse whose elements nest more than `levels` deep, give or take a few
// levels for the frames between the recursion and the pool (an attribute's allocation goes
// through one more). Any parse that grows the stack further is deeper than `levels`.
size_t nestingLimit(unsigned int levels)
{
    constexpr size_t kSpareLevels = 8;
    const StackPerLevel& stack = stackPerLevel();
    return stack.base + (levels + kSpareLevels) * stack.perLevel;
}

// True when no element below element (which is depth levels deep) lies deeper than limit. Its
// recursion stops past the limit, and the parse has bounded the nesting anyway.
bool nestsWithin(const XmlNode* element, unsigned int depth, unsigned int limit)
{
    if (depth > limit)
        return false;
    for (const XmlNode* c = element->first_node(); c != nullptr; c = c->next_sibling())
        if (!nestsWithin(c, depth + 1, limit))
            return false;
    return true;
}

// ---- printing, byte for byte as rapidxml's printer with flags 0 prints the document ----

class Printer
{
public:
    using Flush = bool (*)(void* target, const char* bytes, size_t length);

    Printer(Flush flushBytes, void* target)
        : _flush(flushBytes), _target(target), _buffer(new char[kBufferSize])
    {
    }

    // The document: the root element, its line end, and the document's own line end.
    bool document(const DataItem& root)
    {
        element(root, 0);
        put('\n');
        return flush();
    }

private:
    static constexpr size_t kBufferSize = 1 << 16;

    bool flush()
    {
        if (_used != 0 && _ok)
            _ok = _flush(_target, _buffer.get(), _used);
        _used = 0;
        return _ok;
    }
    void put(char c)
    {
        if (_used == kBufferSize)
            flush();
        _buffer[_used++] = c;
    }
    void put(const char* bytes, size_t length)
    {
        while (length != 0)
        {
            if (_used == kBufferSize)
                flush();
            size_t n = kBufferSize - _used < length ? kBufferSize - _used : length;
            memcpy(_buffer.get() + _used, bytes, n);
            _used += n;
            bytes += n;
            length -= n;
        }
    }
    void tabs(unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
            put('\t');
    }
    // Writes text with < > ' " & as entities, except the character keep.
    void expand(const char* text, size_t length, char keep)
    {
        const char* run = text;
        const char* end = text + length;
        for (const char* p = text; p != end; ++p)
        {
            const char* entity;
            size_t entityLength;
            switch (*p)
            {
            case '<':
                entity = "&lt;", entityLength = 4;
                break;
            case '>':
                entity = "&gt;", entityLength = 4;
                break;
            case '\'':
                entity = "&apos;", entityLength = 6;
                break;
            case '"':
                entity = "&quot;", entityLength = 6;
                break;
            case '&':
                entity = "&amp;", entityLength = 5;
                break;
            default:
                continue;
            }
            if (*p == keep)
                continue;
            put(run, static_cast<size_t>(p - run));
            put(entity, entityLength);
            run = p + 1;
        }
        put(run, static_cast<size_t>(end - run));
    }
    // An element's text. A reader drops text that is only whitespace (it cannot be told from
    // the indentation), so such text is written as character references, which read back as
    // the same characters.
    void contentText(const char* text, size_t length)
    {
        bool blank = true;
        for (size_t i = 0; i < length && blank; ++i)
            blank = text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
        if (!blank)
        {
            expand(text, length, '\0');
            return;
        }
        for (size_t i = 0; i < length; ++i)
        {
            char reference[8];
            int n = snprintf(reference, sizeof(reference), "&#x%X;",
                             static_cast<unsigned char>(text[i]));
            put(reference, static_cast<size_t>(n));
        }
    }
    void element(const DataItem& item, unsigned int indent)
    {
        // Texts are handed to the document as C strings, so each ends at its first NUL.
        const char* name = item.getName().c_str();
        size_t nameLength = strlen(name);
        tabs(indent);
        put('<');
        put(name, nameLength);
        for (unsigned int i = 0, count = item.getAttributesCount(); i < count; ++i)
        {
            const DataItem::AttributeItem& attribute = item.getAttributeItem(i);
            const char* value = attribute._value.c_str();
            size_t valueLength = strlen(value);
            put(' ');
            put(attribute._name.c_str(), strlen(attribute._name.c_str()));
            put('=');
            if (memchr(value, '"', valueLength) != nullptr)
            {
                put('\'');
                expand(value, valueLength, '"');
                put('\'');
            }
            else
            {
                put('"');
                expand(value, valueLength, '\'');
                put('"');
            }
        }
        const char* content = item.getContentText().c_str();
        size_t contentLength = strlen(content);
        unsigned int childCount = item.getChildrenCount();
        if (contentLength == 0 && childCount == 0)
        {
            put("/>", 2);
        }
        else
        {
            put('>');
            if (childCount == 0)
                contentText(content, contentLength);
            else
            {
                put('\n');
                for (unsigned int i = 0; i < childCount; ++i)
                    element(item.getChildAt(i), indent + 1);
                tabs(indent);
            }
            put("</", 2);
            put(name, nameLength);
            put('>');
        }
        put('\n');
    }

    Flush _flush;
    void* _target;
    size_t _used = 0;
    bool _ok = true;
    std::unique_ptr<char[]> _buffer;
};

bool flushToFile(void* target, const char* bytes, size_t length)
{
    return fwrite(bytes, 1, length, static_cast<FILE*>(target)) == length;
}

bool flushToStream(void* target, const char* bytes, size_t length)
{
    std::ostream& out = *static_cast<std::ostream*>(target);
    out.write(bytes, static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

// The directory part of a path followed by "/", against which its includes resolve.
MvlString directoryOf(const char* fileName)
{
    return FileName(fileName).pathname(true);
}

} // namespace

// ---- reading ----

struct XMLDataFileParser::ReadContext
{
    std::vector<std::string> fileChain; // canonical names of the files being read, outermost first
    unsigned int includedFiles = 0;
    std::set<std::string> distinctFiles; // canonical names of every file read
    size_t distinctBytes = 0;            // text of the document itself and of each file, once
    size_t parsedBytes = 0;              // text parsed, a file counted each time it is included
    unsigned int depthAbove = 0; // elements above the one being filled (an include's parents)
};

// Turns rapidxml elements into data items, reading included files where they stand. Every
// string is built once from the lengths rapidxml measured, straight into its place in the tree,
// and every array gets its exact size before it is filled.
struct XMLDataFileParser::Converter
{
    XMLDataFileParser& parser;
    ReadContext& context;
    const MvlString& directory;
    const char* place; // the file name, or "buffer"

    static bool isInclude(const XmlNode* element)
    {
        return element->name_size() == 7 && memcmp(element->name(), "include", 7) == 0;
    }

    // The item an element starts as: its name and content, or nothing for an include, which the
    // included file's root replaces.
    DataItem start(const XmlNode* element)
    {
        if (isInclude(element))
            return DataItem(unallocatedEmpty(), unallocatedEmpty());
        return DataItem(MvlString(element->name(), element->name_size()), contentOf(element));
    }

    bool tooDeep()
    {
        return parser.reject("elementDepth <= kMaxElementDepth", "parse", __LINE__,
                             "Elements nested deeper than %u levels in %s", kMaxElementDepth,
                             place);
    }

    // Fills item, started from element, which lies depth levels deep (the root element is at 1;
    // included files count from where they are included).
    bool fill(const XmlNode* element, DataItem& item, unsigned int depth)
    {
        if (isInclude(element))
            return include(element, item, depth);

        size_t attributeCount = 0;
        for (auto* a = element->first_attribute(); a != nullptr; a = a->next_attribute())
            ++attributeCount;
        if (attributeCount != 0)
        {
            item.reserveAttributes(attributeCount);
            for (auto* a = element->first_attribute(); a != nullptr; a = a->next_attribute())
                item.appendAttribute(MvlString(a->name(), a->name_size()),
                                     MvlString(a->value(), a->value_size()));
        }

        size_t childCount = 0;
        for (const XmlNode* c = element->first_node(); c != nullptr; c = c->next_sibling())
            ++childCount;
        if (childCount != 0)
        {
            if (depth >= kMaxElementDepth)
                return tooDeep();
            // Exact room first, so that filling one child never moves its siblings.
            item.reserveChildren(childCount);
            for (const XmlNode* c = element->first_node(); c != nullptr; c = c->next_sibling())
            {
                DataItem& child =
                    isInclude(c)
                        ? item.addChild(unallocatedEmpty(), unallocatedEmpty())
                        : item.addChild(MvlString(c->name(), c->name_size()), contentOf(c));
                if (!fill(c, child, depth + 1))
                    return false;
            }
        }
        return true;
    }

    bool include(const XmlNode* element, DataItem& item, unsigned int depth)
    {
        const auto* attribute = element->first_attribute();
        if (attribute == nullptr || attribute->name_size() != 4 ||
            memcmp(attribute->name(), "file", 4) != 0)
            return parser.reject("strcmp(fileAttribute->name(), \"file\") == 0", "include",
                                 __LINE__, "Include tag missing file attribute before\n%s",
                                 parser.getCharsAfter(element->name()));
        if (!nestsWithin(element, depth, kMaxElementDepth))
            return tooDeep(); // its own children are dropped, but count as they stand in the text
        MvlString path = directory + MvlString(attribute->value(), attribute->value_size());
        if (context.includedFiles >= kMaxIncludedFiles)
            return parser.reject("includedFiles < kMaxIncludedFiles", "include", __LINE__,
                                 "Too many included files (more than %u) when including %s",
                                 kMaxIncludedFiles, path.c_str());
        ++context.includedFiles;
        unsigned int savedDepthAbove = context.depthAbove;
        context.depthAbove = depth - 1;
        bool ok = parser.readFileInto(path.c_str(), item, context);
        context.depthAbove = savedDepthAbove;
        return ok;
    }

    // The element's text, or an empty string without a block when it has none (most elements).
    MvlString contentOf(const XmlNode* element)
    {
        if (element->value_size() == 0)
            return unallocatedEmpty();
        return MvlString(element->value(), element->value_size());
    }

    // An empty string that owns no block (the state a moved-from string is left in), so that
    // items without content cost no allocation.
    MvlString unallocatedEmpty() { return MvlString(std::move(_donor)); }

    MvlString _donor = takeBlock();

    static MvlString takeBlock()
    {
        MvlString donor;
        MvlString taken(std::move(donor));
        return donor;
    }
};

XMLDataFileParser::XMLDataFileParser()
{
    _excerpt[0] = '\0';
}

XMLDataFileParser::XMLDataFileParser(const char* fileName, DataItem& root)
    : AbstractDataFileParser(fileName, root)
{
    _excerpt[0] = '\0';
    read(fileName, root);
}

XMLDataFileParser::~XMLDataFileParser() = default;

bool XMLDataFileParser::reject(const char* condition, const char* function, int line,
                               const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsprintfSafe(text, sizeof(text), format, args);
    va_end(args);
    _errorMessage = text;
    assertFailedOutput(condition, __FILE__, function, static_cast<unsigned int>(line), "%s", text);
    return false;
}

const char* XMLDataFileParser::getCharsAfter(const char* position)
{
    size_t n = 0;
    if (position != nullptr)
        for (; n < sizeof(_excerpt) - 1 && position[n] != '\0'; ++n)
            _excerpt[n] = position[n];
    _excerpt[n] = '\0';
    return _excerpt;
}

bool XMLDataFileParser::read(const char* fileName, DataItem& root)
{
    _errorMessage.clear();
    ReadContext context;
    DataItem result;
    _succeeded = readFileInto(fileName != nullptr ? fileName : "", result, context);
    if (_succeeded)
        root = std::move(result);
    return _succeeded;
}

bool XMLDataFileParser::readFileInto(const char* fileName, DataItem& target, ReadContext& context)
{
    if (!FileDir::exist(fileName))
        return reject("FileDir::exist( fileName )", "read", __LINE__, "Missing file %s", fileName);
    struct stat status;
    if (stat(fileName, &status) != 0 || !S_ISREG(status.st_mode))
        return reject("S_ISREG( status.st_mode )", "read", __LINE__, "%s is not a regular file",
                      fileName);

    char canonical[PATH_MAX];
    if (realpath(fileName, canonical) == nullptr)
        strcpySafe(canonical, sizeof(canonical), fileName);
    for (const std::string& open : context.fileChain)
        if (open == canonical)
            return reject("includeCycle == false", "read", __LINE__,
                          "Include cycle: %s includes itself, directly or through other files",
                          fileName);
    if (context.fileChain.size() > kMaxIncludeDepth)
        return reject("includeDepth <= kMaxIncludeDepth", "read", __LINE__,
                      "Includes nested deeper than %u files at %s", kMaxIncludeDepth, fileName);

    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
        throw std::runtime_error(std::string("cannot open file ") + fileName);
    // Read straight into a buffer of the file's size (growing if the file grew meanwhile).
    size_t capacity = static_cast<size_t>(status.st_size) + 1;
    std::unique_ptr<char, void (*)(void*)> buffer(static_cast<char*>(malloc(capacity)), free);
    size_t used = 0;
    while (buffer != nullptr)
    {
        used += fread(buffer.get() + used, 1, capacity - 1 - used, file);
        if (used < capacity - 1)
            break;
        int next = fgetc(file);
        if (next == EOF)
            break;
        capacity = capacity * 2 + 4096;
        char* grown = static_cast<char*>(realloc(buffer.get(), capacity));
        if (grown == nullptr)
            buffer.reset();
        else
        {
            buffer.release();
            buffer.reset(grown);
            buffer.get()[used++] = static_cast<char>(next);
        }
    }
    bool readError = ferror(file) != 0 || buffer == nullptr;
    fclose(file);
    if (readError || used == 0)
        return reject("thisFile.size() > 0", "read", __LINE__, "Unable to load file %s", fileName);
    buffer.get()[used] = '\0';

    // Each file is text the caller gave; the same file included again and again is not, and
    // would grow the tree without bound (a few kilobytes of includes, gigabytes of items).
    if (context.distinctFiles.insert(canonical).second)
        context.distinctBytes += used;
    context.parsedBytes += used;
    if (context.parsedBytes > kMaxRepeatedText * context.distinctBytes)
        return reject("parsedBytes <= kMaxRepeatedText * distinctBytes", "include", __LINE__,
                      "Includes repeat too much text: %zu bytes read for %zu bytes of distinct "
                      "files (at most %u times as much) when including %s",
                      context.parsedBytes, context.distinctBytes, kMaxRepeatedText, fileName);

    context.fileChain.push_back(canonical);
    bool ok = parseText(buffer.get(), fileName, directoryOf(fileName), target, context);
    context.fileChain.pop_back();
    return ok;
}

bool XMLDataFileParser::readFromBuffer(const char* text, DataItem& root)
{
    return readFromBuffer(text, text != nullptr ? strlen(text) : 0, root);
}

bool XMLDataFileParser::readFromBuffer(const char* bytes, size_t length, DataItem& root)
{
    if (bytes == nullptr || length == 0 || bytes[0] == '\0')
        return readOwnedText(nullptr, 0, root);
    // rapidxml parses in place: work on a copy so that the caller's text stays as it was.
    std::unique_ptr<char[]> copy(new char[length + 1]);
    memcpy(copy.get(), bytes, length);
    copy[length] = '\0';
    return readOwnedText(copy.get(), length, root);
}

bool XMLDataFileParser::readFromBuffer(std::istream& in, DataItem& root)
{
    if (!in)
        throw std::runtime_error("error reading stream");
    std::string text;
    std::streambuf* source = in.rdbuf();
    char chunk[1 << 14];
    for (std::streamsize n; (n = source->sgetn(chunk, sizeof(chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    if (in.bad())
        throw std::runtime_error("error reading stream");
    // The string is this reader's own NUL-terminated copy: parse it in place.
    return readOwnedText(&text[0], text.size(), root);
}

bool XMLDataFileParser::readOwnedText(char* text, size_t length, DataItem& root)
{
    _errorMessage.clear();
    _succeeded = false;
    if (text == nullptr || length == 0 || text[0] == '\0')
        return reject("thisBuffer.size() > 0", "readFromBuffer", __LINE__, "Unable to load buffer");
    ReadContext context;
    context.distinctBytes = context.parsedBytes = length;
    DataItem result;
    _succeeded = parseText(text, nullptr, _fileName.pathname(true), result, context);
    if (_succeeded)
        root = std::move(result);
    return _succeeded;
}

bool XMLDataFileParser::parseText(char* text, const char* fileName, const MvlString& directory,
                                  DataItem& target, ReadContext& context)
{
    const char* place = fileName != nullptr ? fileName : "buffer";
    std::unique_ptr<XmlDocument> document(new XmlDocument());
    try
    {
        parseGuarded(*document, text, nestingLimit(kMaxElementDepth - context.depthAbove));
    }
    catch (const NestingTooDeep&)
    {
        return reject("elementDepth <= kMaxElementDepth", "parse", __LINE__,
                      "Elements nested deeper than %u levels in %s", kMaxElementDepth, place);
    }
    catch (const rapidxml::parse_error& error)
    {
        const char* excerpt = getCharsAfter(error.where<char>());
        if (fileName != nullptr)
            return reject("rapidxml::parse_error", "read", __LINE__, "%s\nIn file %s\nBefore\n%s",
                          error.what(), fileName, excerpt);
        return reject("rapidxml::parse_error", "readFromBuffer", __LINE__, "%s\nBefore\n%s",
                      error.what(), excerpt);
    }
    if (fileName != nullptr && context.fileChain.size() == 1)
        _fileName.set(fileName);

    const XmlNode* rootElement = document->first_node();
    if (rootElement == nullptr)
    {
        if (fileName != nullptr)
            return reject("doc.first_node() != NULL", "read", __LINE__,
                          "No root element in file %s", fileName);
        return reject("doc.first_node() != NULL", "readFromBuffer", __LINE__, "No root element");
    }

    Converter converter{*this, context, directory, place};
    // Elements after the first are not read, but are held to the same nesting as it.
    for (const XmlNode* other = rootElement->next_sibling(); other != nullptr;
         other = other->next_sibling())
        if (!nestsWithin(other, context.depthAbove + 1, kMaxElementDepth))
            return converter.tooDeep();
    DataItem result = converter.start(rootElement);
    if (!converter.fill(rootElement, result, context.depthAbove + 1))
        return false;
    target = std::move(result);
    return true;
}

// ---- writing ----

int XMLDataFileParser::write(const char* fileName, const DataItem& configurationItem)
{
    MVL_ASSERT(configurationItem.getChildrenCount() || configurationItem.getAttributesCount());
    FILE* file = fopen(fileName, "wb");
    if (file == nullptr)
        return 1;
    Printer printer(flushToFile, file);
    bool ok = printer.document(configurationItem);
    ok = fflush(file) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    return ok ? 0 : 1;
}

void XMLDataFileParser::writeToBuffer(std::ostream& out, const DataItem& configurationItem)
{
    MVL_ASSERT(configurationItem.getChildrenCount() || configurationItem.getAttributesCount());
    Printer printer(flushToStream, &out);
    printer.document(configurationItem);
}

} // namespace mvl
