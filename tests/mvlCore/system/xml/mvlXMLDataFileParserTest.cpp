// XMLDataFileParser: reading files, buffers and streams, includes, every rejection (returned, not
// fatal), and printing byte for byte as rapidxml prints the same document.
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include "mvlCore/system/dataItem/mvlDataItem.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pthread.h>
#include <random>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace mvl
{
namespace
{

namespace fs = std::filesystem;

// Every fixture path below is relative to the xml folder under the directory the build passes in
// as MVL_TEST_DATA_DIR.
const std::string kData = std::string(MVL_TEST_DATA_DIR) + "/xml/";

// Copies exactly length() bytes, so the comparison does not stop at the first null byte.
std::string str(const MvlString& s)
{
    return std::string(s.c_str(), s.length());
}

// Renders a tree as text for comparing whole trees: each item's name and its attributes as k=v,
// then its children indented by three more spaces, with content shown as [text], as in "root\n
// before\n".
std::string dump(const DataItem& item)
{
    MvlString indent;
    return str(item.traceDataItems(indent));
}

// A new parser writes the item into a string, so tests compare the writer's output byte for byte.
std::string written(const DataItem& item)
{
    std::ostringstream out;
    XMLDataFileParser().writeToBuffer(out, item);
    return out.str();
}

// A fresh directory for files a test writes.
fs::path scratchDirectory(const char* name)
{
    // Anything left by an earlier run is removed first, so a test sees only the files it writes
    // itself.
    fs::path dir = fs::path(testing::TempDir()) / "mvlXmlParserTest" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeFile(const fs::path& path, const std::string& text)
{
    // Binary mode keeps newlines exactly as given in the text.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// ---- reading ----

TEST(XMLDataFileParser, ReadsElementsAttributesContentAndDropsTheRest)
{
    DataItem root;
    XMLDataFileParser parser;
    // The fixture holds entities, a CDATA section and a processing instruction alongside plain
    // elements.
    ASSERT_TRUE(parser.read((kData + "features.xml").c_str(), root));
    EXPECT_TRUE(parser.succeeded());
    EXPECT_TRUE(parser.getErrorMessage().empty());
    EXPECT_EQ(str(root.getName()), "doc");
    // Entities translated, first text run kept with its white space, CDATA and PI dropped.
    EXPECT_EQ(str(root.getContent<MvlString>()), "  text AB ");
    // Attribute values are entity-translated as well as element text.
    EXPECT_EQ(str(root.getAttribute<MvlString>("a")), "<&>\"'");
    EXPECT_EQ(str(root.getAttribute<MvlString>("b")), "single \"quoted\"");
    ASSERT_EQ(root.getChildrenCount(), 1u);
    EXPECT_EQ(str(root.getChildAt(0).getName()), "child");
    // The parser remembers the path it last read from.
    EXPECT_EQ(str(parser.getFileName().filename()), "features.xml");
}

TEST(XMLDataFileParser, BufferStreamAndFileFormsAgree)
{
    std::ifstream file(kData + "features.xml", std::ios::binary);
    // Reads the fixture's raw bytes so the buffer forms get exactly what the file form reads.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    XMLDataFileParser parser;
    DataItem fromFile, fromText, fromBytes, fromStream;
    ASSERT_TRUE(parser.read((kData + "features.xml").c_str(), fromFile));
    // Three buffer forms: null-terminated text, pointer with length, and an input stream.
    ASSERT_TRUE(parser.readFromBuffer(text.c_str(), fromText));
    ASSERT_TRUE(parser.readFromBuffer(text.data(), text.size(), fromBytes));
    std::istringstream in(text);
    ASSERT_TRUE(parser.readFromBuffer(in, fromStream));
    EXPECT_EQ(dump(fromText), dump(fromFile));
    EXPECT_EQ(dump(fromBytes), dump(fromFile));
    EXPECT_EQ(dump(fromStream), dump(fromFile));

    // A stream far longer than one read of its buffer arrives whole.
    std::string large = "<big>";
    // 5000 empty children plus <last/> gives 5001 children, so index 4999 holds v="4999" and index
    // 5000 is last.
    for (int i = 0; i < 5000; ++i)
        large += "<e v=\"" + std::to_string(i) + "\"/>";
    large += "<last/></big>";
    std::istringstream largeIn(large);
    DataItem fromLargeStream;
    ASSERT_TRUE(parser.readFromBuffer(largeIn, fromLargeStream));
    ASSERT_EQ(fromLargeStream.getChildrenCount(), 5001u);
    EXPECT_EQ(str(fromLargeStream.getChildAt(4999).getAttribute<MvlString>("v")), "4999");
    EXPECT_EQ(str(fromLargeStream.getChildAt(5000).getName()), "last");
}

TEST(XMLDataFileParser, TheCallersTextIsNotModified)
{
    // The text holds entities; reading must translate them in a copy and leave the caller's string
    // as it was.
    const std::string original = "<a b=\"&amp;\">x&lt;</a>";
    std::string text = original;
    DataItem root;
    ASSERT_TRUE(XMLDataFileParser().readFromBuffer(text.c_str(), root));
    EXPECT_EQ(text, original);
    EXPECT_EQ(str(root.getAttribute<MvlString>("b")), "&");
}

TEST(XMLDataFileParser, IncludesResolveAgainstTheIncludingFilesDirectory)
{
    DataItem root;
    XMLDataFileParser parser;
    ASSERT_TRUE(parser.read((kData + "include/a/b.xml").c_str(), root))
        << str(parser.getErrorMessage());
    // The included root replaces the include element; its own includes resolve in sub/.
    EXPECT_EQ(dump(root), "root\n"
                          "   before\n"
                          "   c k=v\n"
                          "      d\n"
                          "         e deep=yes\n"
                          "         leaf[text]\n"
                          "   after n=1\n");
    // The parser keeps the outer file's name, so buffers include relative to its directory.
    EXPECT_EQ(str(parser.getFileName().filenameNoExt()), "b");
    DataItem fromBuffer;
    // The buffer has no file of its own, so sub/e.xml resolves against the directory of b.xml, the
    // last file read.
    ASSERT_TRUE(parser.readFromBuffer("<x><include file=\"sub/e.xml\"/></x>", fromBuffer));
    EXPECT_EQ(dump(fromBuffer), "x\n   e deep=yes\n");
}

TEST(XMLDataFileParser, ARootElementCanBeAnInclude)
{
    DataItem root;
    // The file's root is itself an include, so the included root c becomes the whole result.
    ASSERT_TRUE(XMLDataFileParser().read((kData + "include/rootInclude.xml").c_str(), root));
    EXPECT_EQ(str(root.getName()), "c");
    EXPECT_EQ(root.getChildrenCount(), 1u);
}

// A fixture that must fail: the path under kData and a piece of text the error message must
// contain; the check uses find, so that text may stand anywhere in the message.
struct Rejection
{
    const char* file;
    const char* messageStart;
};

TEST(XMLDataFileParser, RejectedFilesAreReportedAndLeaveTheRootAsItWas)
{
    // "include" names a directory, which gives the not-a-regular-file case.
    const Rejection cases[] = {
        {"missing.xml", "Missing file "},
        {"include", " is not a regular file"},
        {"empty.xml", "Unable to load file "},
        {"noRoot.xml", "No root element in file "},
        {"include/bad/malformed.xml", "expected >\nIn file "},
        {"include/bad/noFile.xml", "Include tag missing file attribute before\ninclude"},
        {"include/bad/dangling.xml", "Missing file "},
        {"include/bad/includesMalformed.xml", "expected >\nIn file "},
        {"include/cycle/self.xml", "Include cycle: "},
        {"include/cycle/x.xml", "Include cycle: "},
    };
    for (const Rejection& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The root starts with a name and an attribute so the test can see that a failed read
        // changed nothing.
        DataItem root("untouched");
        root.addAttribute("keep", 1);
        XMLDataFileParser parser;
        // A rejection prints an assert report to stderr; it is captured so the test can check that
        // the report holds the same message.
        testing::internal::CaptureStderr();
        bool ok = parser.read((kData + c.file).c_str(), root);
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(parser.succeeded());
        std::string message = str(parser.getErrorMessage());
        EXPECT_NE(message.find(c.messageStart), std::string::npos) << message;
        EXPECT_NE(report.find("Morvel assert failed"), std::string::npos) << report;
        EXPECT_NE(report.find(message), std::string::npos) << report;
        // The root still shows only its preset name and attribute.
        EXPECT_EQ(dump(root), "untouched keep=1\n");
    }
}

TEST(XMLDataFileParser, ParseErrorsQuoteTheTextAfterTheError)
{
    XMLDataFileParser parser;
    DataItem root;
    testing::internal::CaptureStderr();
    // The same parser fails several times in a row; each message is taken right after its own
    // call, so an earlier failure must not leak into a later one.
    EXPECT_FALSE(parser.readFromBuffer("<a>\n<b x=1/></a>", root));
    EXPECT_FALSE(parser.readFromBuffer("   ", root));
    std::string firstMessage;
    EXPECT_FALSE(parser.readFromBuffer("<a>\n<b x=1/></a>", root));
    firstMessage = str(parser.getErrorMessage());
    EXPECT_FALSE(parser.readFromBuffer("", root));
    std::string emptyMessage = str(parser.getErrorMessage());
    EXPECT_FALSE(parser.readFromBuffer("<!-- nothing -->", root));
    std::string noRootMessage = str(parser.getErrorMessage());
    testing::internal::GetCapturedStderr();
    // The unquoted value x=1 fails; the message quotes the text from the point of the error,
    // 1/></a>.
    EXPECT_EQ(firstMessage, "expected ' or \"\nBefore\n1/></a>");
    EXPECT_EQ(emptyMessage, "Unable to load buffer");
    EXPECT_EQ(noRootMessage, "No root element");
    // Of 300 characters only 99 are quoted; a shorter text comes back whole.
    std::string longText(300, 'x');
    EXPECT_EQ(std::string(parser.getCharsAfter(longText.c_str())), std::string(99, 'x'));
    EXPECT_EQ(std::string(parser.getCharsAfter("short")), "short");
}

TEST(XMLDataFileParser, AFailedStreamThrowsAsBefore)
{
    // The stream is marked failed before anything is read, and readFromBuffer throws
    // std::runtime_error rather than returning false.
    std::istringstream in("<a/>");
    in.setstate(std::ios::failbit);
    DataItem root;
    EXPECT_THROW(XMLDataFileParser().readFromBuffer(in, root), std::runtime_error);
}

// Wraps innermost in depth - 1 <a> elements, so it stands at level depth: nested(3, "<b/>") is
// "<a><a><b/></a></a>", with b at level 3.
std::string nested(unsigned int depth, const std::string& innermost)
{
    std::string text;
    for (unsigned int i = 1; i < depth; ++i)
        text += "<a>";
    text += innermost;
    for (unsigned int i = 1; i < depth; ++i)
        text += "</a>";
    return text;
}

// True only when the read failed and the message begins with the depth error (find returns 0).
bool rejectedAsTooDeep(XMLDataFileParser& parser, const std::string& text)
{
    DataItem root;
    testing::internal::CaptureStderr();
    bool read = parser.readFromBuffer(text.c_str(), root);
    testing::internal::GetCapturedStderr();
    return !read && str(parser.getErrorMessage()).find("Elements nested deeper than") == 0;
}

TEST(XMLDataFileParser, NestingDepthIsBoundedForBuffersAndIncludes)
{
    const unsigned int limit = XMLDataFileParser::kMaxElementDepth;
    XMLDataFileParser parser;
    DataItem root;
    // Exactly kMaxElementDepth levels are read; one more level is rejected.
    EXPECT_TRUE(parser.readFromBuffer(nested(limit, "<b/>").c_str(), root));
    EXPECT_TRUE(rejectedAsTooDeep(parser, nested(limit + 1, "<b/>")));
    // Deep unclosed garbage: the parse stops, rather than overflow the stack.
    std::string garbage;
    // 500000 opening tags that are never closed.
    for (int i = 0; i < 500000; ++i)
        garbage += "<a x='1'>";
    EXPECT_TRUE(rejectedAsTooDeep(parser, garbage));
    // Elements that are not read count too: those after the root element, and an include's own.
    EXPECT_TRUE(parser.readFromBuffer(("<r/>" + nested(limit, "<b/>")).c_str(), root));
    EXPECT_TRUE(rejectedAsTooDeep(parser, "<r/>" + nested(limit + 1, "<b/>")));
    // r is level 1 and include level 2, and nested(limit - 1) adds limit - 1 more levels, putting
    // b at limit + 1.
    EXPECT_TRUE(rejectedAsTooDeep(parser, "<r><include file='x'>" + nested(limit - 1, "<b/>") +
                                              "</include></r>"));

    // An include counts at the depth where it stands.
    fs::path dir = scratchDirectory("depth");
    // inner.xml is 10 levels deep; in fits.xml the include stands at level limit - 9, and
    // inner.xml's root takes its place, so b lands at limit; tooDeep.xml has it one level lower,
    // at limit + 1.
    writeFile(dir / "inner.xml", nested(10, "<b/>"));
    writeFile(dir / "fits.xml", nested(limit - 9, "<include file=\"inner.xml\"/>"));
    writeFile(dir / "tooDeep.xml", nested(limit - 8, "<include file=\"inner.xml\"/>"));
    EXPECT_TRUE(parser.read((dir / "fits.xml").c_str(), root)) << str(parser.getErrorMessage());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parser.read((dir / "tooDeep.xml").c_str(), root));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(str(parser.getErrorMessage()).find("Elements nested deeper than"), 0u);
}

// The library's own threads have 1 MiB stacks: the deepest accepted document reads there, and
// hostile nesting is rejected there without exhausting the stack.
TEST(XMLDataFileParser, NestingIsReadWithinASmallThreadStack)
{
    // Results are filled in by the thread and read after the join.
    struct Outcome
    {
        bool deepestRead = false;
        bool garbageRejected = false;
        unsigned int depthReached = 0;
    } outcome;
    // A lambda with no captures converts to the plain function pointer pthread_create takes.
    auto work = [](void* argument) -> void*
    {
        auto& result = *static_cast<Outcome*>(argument);
        const unsigned int limit = XMLDataFileParser::kMaxElementDepth;
        XMLDataFileParser parser;
        DataItem root;
        result.deepestRead = parser.readFromBuffer(nested(limit, "<b/>").c_str(), root);
        // Follows first children down from the root, counting levels: the a chain plus b must give
        // exactly kMaxElementDepth.
        for (const DataItem* item = &root; item != nullptr;
             item = item->getChildrenCount() != 0 ? &item->getChildAt(0) : nullptr)
            ++result.depthReached;
        std::string garbage;
        for (int i = 0; i < 200000; ++i)
            garbage += "<a>";
        result.garbageRejected = rejectedAsTooDeep(parser, garbage);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 1 << 20 is 1048576 bytes, the 1 MiB stack.
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, work, &outcome), 0);
    // Joining before reading outcome ensures the thread has finished writing it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(outcome.deepestRead);
    EXPECT_EQ(outcome.depthReached, XMLDataFileParser::kMaxElementDepth);
    EXPECT_TRUE(outcome.garbageRejected);
}

TEST(XMLDataFileParser, IncludeChainsAndFanOutAreBounded)
{
    fs::path dir = scratchDirectory("includes");
    // Files f0 to f(chain - 1) each include the next, and f(chain) ends the chain, giving a chain
    // five includes longer than kMaxIncludeDepth.
    const unsigned int chain = XMLDataFileParser::kMaxIncludeDepth + 5;
    for (unsigned int i = 0; i < chain; ++i)
        writeFile(dir / ("f" + std::to_string(i) + ".xml"),
                  "<f" + std::to_string(i) + "><include file=\"f" + std::to_string(i + 1) +
                      ".xml\"/></f" + std::to_string(i) + ">");
    writeFile(dir / ("f" + std::to_string(chain) + ".xml"), "<end/>");
    XMLDataFileParser parser;
    DataItem root;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parser.read((dir / "f0.xml").c_str(), root));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(str(parser.getErrorMessage()).find("Includes nested deeper than"), std::string::npos);
    // Starting 20 files from the end leaves 20 include steps, which must be accepted.
    EXPECT_TRUE(parser.read((dir / ("f" + std::to_string(chain - 20) + ".xml")).c_str(), root));

    // Each file includes the next one twice: 2^13 includes if nothing stopped it.
    for (int i = 0; i < 13; ++i)
        writeFile(dir / ("g" + std::to_string(i) + ".xml"),
                  "<g><include file=\"g" + std::to_string(i + 1) + ".xml\"/><include file=\"g" +
                      std::to_string(i + 1) + ".xml\"/></g>");
    // The fan-out ends in g13, so every path is 13 includes long.
    writeFile(dir / "g13.xml", "<leaf/>");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parser.read((dir / "g0.xml").c_str(), root));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(str(parser.getErrorMessage()).find("Includes repeat too much text"),
              std::string::npos);

    // A few kilobytes included many times: the tree would be far larger than the files.
    std::string big = "<big>";
    // About a thousand small elements, written once and included many times below.
    for (int i = 0; i < 1000; ++i)
        big += "<e v=\"" + std::to_string(i) + "\"/>";
    writeFile(dir / "big.xml", big + "</big>");
    for (int times : {12, 40})
    {
        SCOPED_TRACE(times);
        std::string top = "<top>";
        for (int i = 0; i < times; ++i)
            top += "<include file=\"big.xml\"/>";
        writeFile(dir / "top.xml", top + "</top>");
        testing::internal::CaptureStderr();
        bool ok = parser.read((dir / "top.xml").c_str(), root);
        testing::internal::GetCapturedStderr();
        // Reading must succeed exactly when the include count is at most kMaxRepeatedText; then
        // each included big root replaces its include, giving one child per include.
        EXPECT_EQ(ok, times <= static_cast<int>(XMLDataFileParser::kMaxRepeatedText));
        if (ok)
            EXPECT_EQ(root.getChildrenCount(), static_cast<unsigned int>(times));
        else
            EXPECT_NE(str(parser.getErrorMessage()).find("Includes repeat too much text"),
                      std::string::npos);
    }
}

// The reader drops text that is only whitespace; the writer keeps it as character references.
TEST(XMLDataFileParser, WhitespaceOnlyContentSurvivesWritingAndReading)
{
    // Whitespace-only contents, whitespace with text, and characters that need escaping.
    for (const char* content : {"\t ", " ", "\n\r\n", "\t x", " <&> "})
    {
        SCOPED_TRACE(content);
        DataItem root("root");
        // touchChild("text") finds the child just added and named.
        root.addChild().setName("text");
        root.touchChild("text")->setContent(content);
        std::string text = written(root);
        DataItem back;
        ASSERT_TRUE(XMLDataFileParser().readFromBuffer(text.c_str(), back));
        ASSERT_EQ(back.getChildrenCount(), 1u);
        // Content comes back exactly as written, and writing again gives the same bytes.
        EXPECT_EQ(str(back.getChildAt(0).getContentText()), content);
        EXPECT_EQ(written(back), text);
    }
}

// ---- writing ----

TEST(XMLDataFileParser, WritesOneElementPerLineWithTabs)
{
    DataItem root("a");
    root.addAttribute("k", "v");
    // This value holds a double quote, so the writer quotes it with single quotes and writes each
    // inner ' as &apos;.
    root.addAttribute("q", "say \"hi\" & 'bye'");
    // No double quote here: double quotes are used, the ' stays as it is, and < and > are escaped.
    root.addAttribute("p", "it's <x>");
    DataItem& b = root.addChild();
    b.setName("b");
    b.setContent("x & y");
    DataItem& c = root.addChild();
    c.setName("c");
    c.setContent("dropped because c has children");
    c.addChild().setName("d");
    root.addChild().setName("e");
    // Output is tab-indented, one element per line, and ends with an empty line; c's content is
    // left out because c has children.
    EXPECT_EQ(written(root),
              "<a k=\"v\" q='say \"hi\" &amp; &apos;bye&apos;' p=\"it's &lt;x&gt;\">\n"
              "\t<b>x &amp; y</b>\n"
              "\t<c>\n"
              "\t\t<d/>\n"
              "\t</c>\n"
              "\t<e/>\n"
              "</a>\n"
              "\n");
}

// The document the writer stands for: one rapidxml element per item, printed with flags 0.
rapidxml::xml_node<>* toRapidXml(rapidxml::xml_document<>& doc, const DataItem& item)
{
    // The node points at the item's strings instead of copying them, so the item has to outlive
    // the printing.
    rapidxml::xml_node<>* node = doc.allocate_node(rapidxml::node_element, item.getName().c_str());
    // Content is set only when there is some, so an item without content prints as an empty
    // element.
    if (!item.getContentText().empty())
        node->value(item.getContentText().c_str());
    for (unsigned int i = 0; i < item.getAttributesCount(); ++i)
        node->append_attribute(doc.allocate_attribute(item.getAttributeItem(i)._name.c_str(),
                                                      item.getAttributeItem(i)._value.c_str()));
    for (unsigned int i = 0; i < item.getChildrenCount(); ++i)
        node->append_node(toRapidXml(doc, item.getChildAt(i)));
    return node;
}

void randomTree(std::mt19937& random, DataItem& item, int depth)
{
    // pick may choose any of these for attributes, including the empty string and whitespace.
    static const char* const texts[] = {"", "a", "x y", "<&>", "\"", "'", "\"'", "1.5", "\t\n"};
    auto pick = [&] { return texts[random() % (sizeof(texts) / sizeof(*texts))]; };
    item.setName(("n" + std::to_string(random() % 5)).c_str());
    // Not white space alone: the reader takes no text before a child or an end tag.
    if (random() % 3 == 0)
        item.setContent(texts[1 + random() % 7]);
    // Up to three attributes, named k3 down to k1, and children only while depth < 4, so a tree
    // has at most five levels.
    for (int i = static_cast<int>(random() % 4); i > 0; --i)
        item.addAttribute(("k" + std::to_string(i)).c_str(), pick());
    if (depth < 4)
        for (int i = static_cast<int>(random() % 4); i > 0; --i)
            randomTree(random, item.addChild(), depth + 1);
}

TEST(XMLDataFileParser, PrintsExactlyAsRapidXmlPrintsTheDocument)
{
    // A fixed seed gives the same 300 trees on every run.
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n)
    {
        DataItem root;
        randomTree(random, root, 0);
        // Gives every root at least one attribute; the death test below shows the writer stops on
        // a top item with neither children nor attributes.
        root.addAttribute("last", n);
        rapidxml::xml_document<> doc;
        doc.append_node(toRapidXml(doc, root));
        std::string expected;
        // Flags 0 is rapidxml's default printing with tab indentation.
        rapidxml::print(std::back_inserter(expected), doc, 0);
        ASSERT_EQ(written(root), expected) << "tree " << n;

        // And it reads back to the same tree, apart from the content of items with children.
        DataItem back;
        ASSERT_TRUE(XMLDataFileParser().readFromBuffer(expected.c_str(), back));
        EXPECT_EQ(written(back), expected);
    }
}

TEST(XMLDataFileParser, WriteToFileAndReadBack)
{
    fs::path dir = scratchDirectory("write");
    DataItem root("XMLSerialization");
    root.addAttribute("Version", 6);
    DataItem& child = root.addChild();
    child.setName("morvelObject");
    child.addAttribute("pointerID", 1u);
    XMLDataFileParser parser;
    // write returns 0 on success.
    ASSERT_EQ(parser.write((dir / "out.xml").c_str(), root), 0);
    std::ifstream in(dir / "out.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<XMLSerialization Version=\"6\">\n\t<morvelObject pointerID=\"1\"/>\n"
                    "</XMLSerialization>\n\n");
    DataItem back;
    ASSERT_TRUE(parser.read((dir / "out.xml").c_str(), back));
    EXPECT_EQ(dump(back), dump(root));
    // The directory does not exist, so the file cannot be opened and write returns 1.
    EXPECT_EQ(parser.write((dir / "no/such/dir/out.xml").c_str(), root), 1);
}

TEST(XMLDataFileParserDeathTest, WritingAnItemWithoutChildrenOrAttributesIsFatal)
{
    DataItem bare("bare");
    std::ostringstream out;
    // The regular expression matches the assertion's condition text, with parentheses and pipes
    // escaped.
    EXPECT_DEATH(XMLDataFileParser().writeToBuffer(out, bare),
                 "configurationItem.getChildrenCount\\(\\) \\|\\| "
                 "configurationItem.getAttributesCount\\(\\)");
}

} // namespace
} // namespace mvl
