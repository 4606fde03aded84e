// XMLDataFileParser: XML text <-> DataItem trees, with "include" elements resolved on reading.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/dataItem/mvlAbstractDataFileParser.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>
#include <iosfwd>

namespace mvl
{

class DataItem;

/// Reads XML into DataItem trees and writes trees as XML (one element per line, indented with
/// tabs, no declaration). Declarations, comments, processing instructions, document types and
/// CDATA sections are dropped on reading; entities are translated; an element's content is its
/// first text run. An element named "include" whose first attribute is "file" is replaced by the
/// root element of that file, named relative to the directory of the file that includes it.
///
/// Rejected input (missing, empty or malformed text, no root element, a bad include, an include
/// cycle, nesting deeper than kMaxElementDepth, includes deeper than kMaxIncludeDepth, more
/// than kMaxIncludedFiles includes or more than kMaxRepeatedText times the distinct text) is
/// reported in the assertion output form and the log, the read returns false, the text is kept
/// in getErrorMessage() and the root item is left as it was. As the reading functions always
/// did, a file that exists but cannot be opened throws std::runtime_error("cannot open file "
/// + name), and a stream that fails while being copied throws std::runtime_error("error reading
/// stream"). A parser is used by one thread at a time.
class MVL_API XMLDataFileParser : public AbstractDataFileParser
{
public:
    /// Deepest element nesting accepted, included files counted where they are included.
    static constexpr unsigned int kMaxElementDepth = 1000;
    /// Longest chain of files including one another.
    static constexpr unsigned int kMaxIncludeDepth = 32;
    /// Most included files read for one document.
    static constexpr unsigned int kMaxIncludedFiles = 4096;
    /// Most text one document read parses, as a multiple of the text of its distinct files (the
    /// document and each file it includes, counted once): including one file many times is
    /// bounded by it. Items are bounded with the text (each takes at least 4 characters).
    static constexpr unsigned int kMaxRepeatedText = 16;

    XMLDataFileParser();
    /// Reads fileName into root; see succeeded() / getErrorMessage() for the outcome.
    XMLDataFileParser(const char* fileName, DataItem& root);
    ~XMLDataFileParser() override;

    /// Reads the file into root; false when it is rejected. The parser's file name becomes
    /// fileName once the file is parsed.
    bool read(const char* fileName, DataItem& root) override;
    /// Reads NUL-terminated XML text (not modified) into root. Includes resolve against the
    /// directory of the last file read.
    bool readFromBuffer(const char* text, DataItem& root);
    /// Reads length bytes of XML text (not modified; the text ends at a NUL byte if it holds one).
    bool readFromBuffer(const char* bytes, size_t length, DataItem& root);
    /// Reads all remaining characters of the stream.
    bool readFromBuffer(std::istream& in, DataItem& root);

    /// Writes root as XML: 0 on success, 1 when the file cannot be opened or written. Root must
    /// have children or attributes (fatal assertion otherwise).
    int write(const char* fileName, const DataItem& root) override;
    /// Writes root as XML into out.
    void writeToBuffer(std::ostream& out, const DataItem& root);

    /// Copies up to 99 characters from position (fewer when the text ends first) into the
    /// parser's excerpt buffer and returns it.
    const char* getCharsAfter(const char* position);

    /// True when the last read succeeded.
    bool succeeded() const { return _succeeded; }
    /// Text of the last rejection; empty after a successful read.
    const MvlString& getErrorMessage() const { return _errorMessage; }

private:
    struct ReadContext;
    struct Converter;

    bool readFileInto(const char* fileName, DataItem& target, ReadContext& context);
    // Reads length bytes of NUL-terminated text that this parser may modify.
    bool readOwnedText(char* text, size_t length, DataItem& root);
    bool parseText(char* text, const char* fileName, const MvlString& directory, DataItem& target,
                   ReadContext& context);
    bool reject(const char* condition, const char* function, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    char _excerpt[100];
    MvlString _errorMessage;
    bool _succeeded = false;
};

} // namespace mvl
