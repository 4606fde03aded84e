// XMLDataFileParser: rapidxml parsing into DataItem trees, include resolution and XML printing.
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/utils/mvlFileDir.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits.h>
#include <memory>
#include <ostream>
#include <rapidxml/rapidxml.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace mvl
{
namespace
{

constexpr int kParseFlags = rapidxml::parse_no_data_nodes;
using XmlNode = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;

// ---- nesting depth, measured before rapidxml parses recursively ----

// Character classes of rapidxml's tokenizer.
enum : unsigned char
{
    kSpace = 1,    // space \n \r \t
    kNameChar = 2, // element name: anything but white space / > ? NUL
    kAttrChar = 4, // attribute name: anything but white space / < > = ? ! NUL
};

struct CharClasses
{
    unsigned char table[256];
    constexpr CharClasses() : table()
    {
        for (int c = 0; c < 256; ++c)
        {
            bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            unsigned char v = space ? kSpace : 0;
            if (!space && c != '/' && c != '>' && c != '?' && c != 0)
                v |= kNameChar;
            if (!space && c != '/' && c != '<' && c != '>' && c != '=' && c != '?' && c != '!' &&
                c != 0)
                v |= kAttrChar;
            table[c] = v;
        }
    }
};
constexpr CharClasses kClasses{};

inline bool is(char c, unsigned char mask)
{
    return (kClasses.table[static_cast<unsigned char>(c)] & mask) != 0;
}

inline const char* skipSpace(const char* p)
{
    while (is(*p, kSpace))
        ++p;
    return p;
}

// Position just past the first occurrence of terminator at or after p; null when the text ends.
const char* skipPast(const char* p, const char* terminator, size_t length)
{
    for (;;)
    {
        const char* found = strchr(p, terminator[0]);
        if (found == nullptr)
            return nullptr;
        if (strncmp(found, terminator, length) == 0)
            return found + length;
        p = found + 1;
    }
}

// Walks the text the way rapidxml does (same node kinds, same ends of names, attribute values,
// comments, CDATA and so on), counting how deeply elements nest, which is how deeply rapidxml
// and the conversion recurse. Stops at the first syntax error: rapidxml fails there too, before
// recursing any deeper. False as soon as the depth exceeds limit.
bool elementDepthWithin(const char* p, unsigned int limit)
{
    unsigned int depth = 0;
    if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    for (;;)
    {
        if (depth == 0)
        {
            p = skipSpace(p);
            if (*p != '<')
                return true;
        }
        else
        {
            p = strchr(p, '<'); // element text runs up to the next '<'
            if (p == nullptr)
                return true;
        }
        ++p;
        if (depth > 0 && *p == '/')
        {
            ++p;
            while (is(*p, kNameChar))
                ++p;
            p = skipSpace(p);
            if (*p != '>')
                return true;
            ++p;
            --depth;
            continue;
        }
        if (*p == '?')
        {
            p = skipPast(p + 1, "?>", 2);
            if (p == nullptr)
                return true;
            continue;
        }
        if (*p == '!')
        {
            if (p[1] == '-' && p[2] == '-')
                p = skipPast(p + 3, "-->", 3);
            else if (p[1] == '[' && strncmp(p + 2, "CDATA[", 6) == 0)
                p = skipPast(p + 8, "]]>", 3);
            else if (strncmp(p + 1, "DOCTYPE", 7) == 0 && is(p[8], kSpace))
            {
                for (p += 9; *p != '>';)
                {
                    if (*p == '\0')
                        return true;
                    if (*p++ != '[')
                        continue;
                    for (int brackets = 1; brackets > 0; ++p)
                    {
                        if (*p == '[')
                            ++brackets;
                        else if (*p == ']')
                            --brackets;
                        else if (*p == '\0')
                            return true;
                    }
                }
                ++p;
            }
            else
            {
                p = strchr(p + 1, '>');
                if (p != nullptr)
                    ++p;
            }
            if (p == nullptr)
                return true;
            continue;
        }
        const char* name = p;
        while (is(*p, kNameChar))
            ++p;
        if (p == name)
            return true;
        p = skipSpace(p);
        while (is(*p, kAttrChar))
        {
            while (is(*p, kAttrChar))
                ++p;
            p = skipSpace(p);
            if (*p != '=')
                return true;
            p = skipSpace(p + 1);
            char quote = *p;
            if (quote != '\'' && quote != '"')
                return true;
            p = strchr(p + 1, quote);
            if (p == nullptr)
                return true;
            p = skipSpace(p + 1);
        }
        if (*p == '>')
        {
            ++p;
            if (++depth > limit)
                return false;
        }
        else if (*p == '/' && p[1] == '>')
        {
            p += 2;
            if (depth + 1 > limit)
                return false;
        }
        else
            return true;
    }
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
                expand(content, contentLength, '\0');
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

    // Fills item, started from element, which lies depth levels deep (the root element is at 1).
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
    unsigned int depthLimit = kMaxElementDepth - context.depthAbove;
    if (!elementDepthWithin(text, depthLimit))
        return reject("elementDepth <= kMaxElementDepth", "parse", __LINE__,
                      "Elements nested deeper than %u levels in %s", kMaxElementDepth, place);

    std::unique_ptr<XmlDocument> document(new XmlDocument());
    try
    {
        document->parse<kParseFlags>(text);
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

    Converter converter{*this, context, directory};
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
