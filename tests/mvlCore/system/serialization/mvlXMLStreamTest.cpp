// XMLStream: the worked document shape, hand-written documents (no pointerID, reordered entries,
// the older vector layout, unknown elements, includes), rejected documents (returned, target
// destructible, nothing leaked), and one object graph written and read back through both the
// binary and the XML stream.
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"
#include "mvlStreamTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::DataItem;
using mvl::MvlMap;
using mvl::MvlString;
using mvl::PODArray;
using mvl::Quaternion;
using mvl::Vector2;
using mvl::Vector3;
using mvl::XMLDataFileParser;
using mvl::XMLStream;

// Builds the std::string from the pointer and the length together, so an MvlString compares and
// prints in gtest messages with exactly the characters it holds.
std::string str(const MvlString& s)
{
    return std::string(s.c_str(), s.length());
}

// ---- the classes of the documents ----

// The worked example: a name, a value and a child pointer.
struct P
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _name;
    int _value = 0;
    // The reader allocates the object this points to, but P never deletes it, so each test that
    // reads a P deletes the chain itself.
    P* _child = nullptr;
};
// The name given here is the one a document's typeName attribute must carry, as in the worked
// example's typeName="mvl::P".
MVL_DEFINE_RTTI(P, "mvl::P", "7e57a001-0000-4000-8000-000000000001", &P::addAttributes)
void P::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<P>()
        .member("name",  &P::_name)
        .member("value", &P::_value)
        .member("child", &P::_child);
    // clang-format on
}

// A P with one more attribute, so that "typeName" selection can be checked.
struct DerivedP : P
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    float _extra = 0.0f;
};
MVL_DEFINE_RTTI(DerivedP, "mvl::DerivedP", "7e57a001-0000-4000-8000-000000000002",
                &DerivedP::addAttributes)
void DerivedP::addAttributes()
{
    // base<P>() brings in P's attributes as well, so a DerivedP element can carry value and name
    // next to extra, as the type-selection document shows.
    mvl::AttributeTable<DerivedP>().base<P>().member("extra", &DerivedP::_extra);
}

// A value held in arrays and through a reference accessor.
struct Leaf
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _id = -1;
    Vector3 _offset;
    // Compares floats exactly, because the round trip expects each offset to read back bit for bit
    // and not merely close.
    bool operator==(const Leaf& o) const
    {
        return _id == o._id && _offset.x == o._offset.x && _offset.y == o._offset.y &&
               _offset.z == o._offset.z;
    }
};
MVL_DEFINE_RTTI(Leaf, "mvl::Leaf", "7e57a001-0000-4000-8000-000000000003", &Leaf::addAttributes)
void Leaf::addAttributes()
{
    // The attribute names are also the element names a document uses, such as <id value="3"/>.
    mvl::AttributeTable<Leaf>().member("id", &Leaf::_id).member("offset", &Leaf::_offset);
}

// Every member form of the content table.
struct Node
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MvlString _name;
    int _id = 0;
    unsigned int _count = 0;
    float _weight = 0.0f;
    bool _flag = false;
    Vector3 _position;
    Quaternion _orientation;
    Node* _next = nullptr;
    // A pointer to const. The rejected "pointer to a temporary" case aims it at the object read
    // through the main accessor.
    const Node* _other = nullptr;
    Array<Node*> _children;
    PODArray<int> _ints;
    PODArray<float> _floats;
    PODArray<bool> _bools;
    Array<int> _intArray;
    Array<MvlString> _labels;
    Array<Vector2> _uvs;
    Array<Leaf> _leaves;
    // In a document, each map entry is an element with two children, the key and then the value;
    // the damaged cases show an entry with fewer children being refused.
    MvlMap<MvlString, Array<Node*>> _groups;
    // Pairs use the same two-child entry layout as the map, and are refused in the same way when
    // the second child is missing.
    Array<std::pair<MvlString, PODArray<float>>> _curves;
    // Points at a math value that the Graph owns and that every node shares. The round trip checks
    // that all nodes still point at one Vector3.
    Vector3* _anchor = nullptr;
    // The four members from here down are reached only through the accessors registered below, so
    // a read gives the setter a temporary value and never the member's own address.
    int _level = 0;
    Vector3 _pivot;
    Leaf _main;
    Array<Node*> _friends;

    int getLevel() const { return _level; }
    void setLevel(int level) { _level = level; }
    const Vector3& getPivot() const { return _pivot; }
    void setPivot(const Vector3& pivot) { _pivot = pivot; }
    const Leaf& getMain() const { return _main; }
    void setMain(const Leaf& main) { _main = main; }
    const Array<Node*>& getFriends() const { return _friends; }
    // Copies the whole pointer array; the friends it lists are not owned by this node.
    void setFriends(const Array<Node*>& friends) { _friends = friends; }
};
MVL_DEFINE_RTTI(Node, "mvl::Node", "7e57a001-0000-4000-8000-000000000004", &Node::addAttributes)
void Node::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Node>()
        .member   ("name",        &Node::_name)
        .member   ("id",          &Node::_id)
        .member   ("count",       &Node::_count)
        .member   ("weight",      &Node::_weight)
        .member   ("flag",        &Node::_flag)
        .member   ("position",    &Node::_position)
        .member   ("orientation", &Node::_orientation)
        .member   ("next",        &Node::_next)
        .member   ("other",       &Node::_other)
        .member   ("children",    &Node::_children)
        .member   ("ints",        &Node::_ints)
        .member   ("floats",      &Node::_floats)
        .member   ("bools",       &Node::_bools)
        .member   ("intArray",    &Node::_intArray)
        .member   ("labels",      &Node::_labels)
        .member   ("uvs",         &Node::_uvs)
        .member   ("leaves",      &Node::_leaves)
        .member   ("groups",      &Node::_groups)
        .member   ("curves",      &Node::_curves)
        .member   ("anchor",      &Node::_anchor)
        .accessors("level",       &Node::getLevel,   &Node::setLevel)
        .accessors("pivot",       &Node::getPivot,   &Node::setPivot)
        .accessors("main",        &Node::getMain,    &Node::setMain)
        .accessors("friends",     &Node::getFriends, &Node::setFriends);
    // clang-format on
}

// Owns the nodes and the shared anchor; everything else points into it.
struct Graph
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Graph() = default;
    // Copying is deleted because the destructor deletes raw pointers, and a copy would delete the
    // same nodes a second time.
    Graph(const Graph&) = delete;
    ~Graph()
    {
        // Deletes each distinct node once, so a _nodes array that lists the same pointer twice is
        // not freed twice. The shared anchor is deleted once, here, and never by the nodes that
        // point at it.
        std::set<Node*> unique(_nodes.begin(), _nodes.end());
        for (Node* node : unique)
            delete node;
        delete _anchor;
    }
    Array<Node*> _nodes;
    // Refers to one of _nodes and is not deleted on its own.
    Node* _root = nullptr;
    Vector3* _anchor = nullptr;
};
MVL_DEFINE_RTTI(Graph, "mvl::Graph", "7e57a001-0000-4000-8000-000000000005", &Graph::addAttributes)
void Graph::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Graph>()
        .member("nodes",  &Graph::_nodes)
        .member("root",   &Graph::_root)
        .member("anchor", &Graph::_anchor);
    // clang-format on
}

// An object held by value in an array, with pointers to it and into it: Shelf::_first points at
// _boxes[0] and _pick at _boxes[0]._items[0], both met before the array is.
struct Item
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _id = 0;
};
MVL_DEFINE_RTTI(Item, "mvl::Item", "7e57a001-0000-4000-8000-000000000006", &Item::addAttributes)
void Item::addAttributes()
{
    mvl::AttributeTable<Item>().member("id", &Item::_id);
}

struct Box
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Array<Item> _items;
};
MVL_DEFINE_RTTI(Box, "mvl::Box", "7e57a001-0000-4000-8000-000000000007", &Box::addAttributes)
void Box::addAttributes()
{
    mvl::AttributeTable<Box>().member("items", &Box::_items);
}

struct Shelf
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    // Points into _boxes, so the pointer stops being valid if _boxes is resized after it is set.
    Box* _first = nullptr;
    // Points at an Item inside a Box inside _boxes, two levels of by-value storage down.
    Item* _pick = nullptr;
    Array<Box> _boxes;
};
MVL_DEFINE_RTTI(Shelf, "mvl::Shelf", "7e57a001-0000-4000-8000-000000000008", &Shelf::addAttributes)
void Shelf::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Shelf>()
        .member("first", &Shelf::_first)
        .member("pick",  &Shelf::_pick)
        .member("boxes", &Shelf::_boxes);
    // clang-format on
}

class XMLStreamTest : public ::testing::Test
{
protected:
    // Registers each class the documents name before any test reads or writes, and sets up the
    // core first.
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        P::createClassRTTI(true);
        DerivedP::createClassRTTI(true);
        Leaf::createClassRTTI(true);
        Node::createClassRTTI(true);
        Graph::createClassRTTI(true);
        Item::createClassRTTI(true);
        Box::createClassRTTI(true);
        Shelf::createClassRTTI(true);
    }
    void TearDown() override
    {
        // Unregisters the classes in the reverse order of SetUp and then shuts the core down.
        Shelf::destroyClassRTTI(true);
        Box::destroyClassRTTI(true);
        Item::destroyClassRTTI(true);
        Graph::destroyClassRTTI(true);
        Node::destroyClassRTTI(true);
        Leaf::destroyClassRTTI(true);
        DerivedP::destroyClassRTTI(true);
        P::destroyClassRTTI(true);
        mvl::finishCore();
    }

    // Writes a DataItem tree as document text. Tests compare the writer's output with this text
    // and also feed it back into readText.
    static std::string text(const DataItem& root)
    {
        std::ostringstream out;
        XMLDataFileParser().writeToBuffer(out, root);
        return out.str();
    }

    // Reads a document text into a new stream's root and unpacks it into object.
    template <typename T> static bool readText(const std::string& document, T& object)
    {
        // Each call gets a fresh stream, so nothing numbered by an earlier read can be found by
        // this one.
        XMLStream stream;
        XMLDataFileParser parser;
        // A document that does not parse returns false before unpack runs, and the target is left
        // untouched.
        if (!parser.readFromBuffer(document.c_str(), stream._root))
            return false;
        return stream.unpack(stream._root, object);
    }

    // Reads a document and reports the rejection message printed while doing so.
    template <typename T>
    static bool readTextQuietly(const std::string& document, T& object, std::string& report)
    {
        // Reports of refused reads go to stderr; the capture keeps them out of the test output and
        // hands them back for matching.
        testing::internal::CaptureStderr();
        bool ok = readText(document, object);
        report = testing::internal::GetCapturedStderr();
        return ok;
    }
};

// ---- the document shape ----

const char* const kWorkedExample = "<XMLSerialization Version=\"6\">\n"
                                   "\t<morvelObject pointerID=\"1\" typeName=\"mvl::P\">\n"
                                   "\t\t<name value=\"a\"/>\n"
                                   "\t\t<value value=\"7\"/>\n"
                                   "\t\t<child pointerID=\"2\">\n"
                                   "\t\t\t<name value=\"b\"/>\n"
                                   "\t\t\t<value value=\"8\"/>\n"
                                   "\t\t\t<child pointerID=\"0\"/>\n"
                                   "\t\t</child>\n"
                                   "\t</morvelObject>\n"
                                   "</XMLSerialization>\n\n";

TEST_F(XMLStreamTest, WorkedExampleElementForElement)
{
    // Traced: r is written as morvelObject with pointerID 1, c as r's child element with pointerID
    // 2, and c's null child as pointerID 0, which matches kWorkedExample element for element.
    P c;
    c._name = "b";
    c._value = 8;
    P r;
    r._name = "a";
    r._value = 7;
    r._child = &c;
    XMLStream stream;
    // Added before pack, because the expected text carries Version="6" on the root and pack only
    // appends the morvelObject child.
    stream._root.addAttribute("Version", 6);
    stream.pack(stream._root, r);
    EXPECT_EQ(text(stream._root), kWorkedExample);
}

TEST_F(XMLStreamTest, WorkedExampleReadsBack)
{
    P r;
    ASSERT_TRUE(readText(kWorkedExample, r));
    EXPECT_EQ(str(r._name), "a");
    EXPECT_EQ(r._value, 7);
    ASSERT_NE(r._child, nullptr);
    EXPECT_EQ(str(r._child->_name), "b");
    EXPECT_EQ(r._child->_value, 8);
    EXPECT_EQ(r._child->_child, nullptr);
    // The child was made by the reader and P does not own it, so the test frees it.
    delete r._child;
}

TEST_F(XMLStreamTest, ASecondPointerToAnObjectCarriesOnlyItsNumber)
{
    // r.child = c, c.child = c: the second reference is written as pointerID only.
    P c;
    c._name = "b";
    c._child = &c;
    P r;
    r._child = &c;
    XMLStream stream;
    stream.pack(stream._root, r);
    // The root's first child is the morvelObject element that pack added for r.
    const DataItem& object = stream._root.getChildAt(0);
    const DataItem* child = object.getChild("child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getAttribute<int>("pointerID", -1), 2);
    const DataItem* inner = child->getChild("child");
    ASSERT_NE(inner, nullptr);
    // Its only attribute is pointerID, with no typeName and no child elements, because object 2's
    // content was already written at its first pointer.
    EXPECT_EQ(inner->getAttributesCount(), 1u);
    EXPECT_EQ(inner->getAttribute<int>("pointerID", -1), 2);
    EXPECT_EQ(inner->getChildrenCount(), 0u);

    P back;
    ASSERT_TRUE(readText(text(stream._root), back));
    ASSERT_NE(back._child, nullptr);
    EXPECT_EQ(back._child->_child, back._child);
    // A single delete is enough, since back._child->_child is the same object.
    delete back._child;
}

TEST_F(XMLStreamTest, PointerElementsWithoutPointerIDGetDefaultNumbers)
{
    // The first pointer element without a number gets 1000000 in both passes, so the explicit
    // reference to 1000000 further on is the same object.
    const char* document = "<XMLSerialization>\n"
                           "<morvelObject typeName=\"mvl::P\">\n"
                           "  <name value=\"r\"/>\n"
                           "  <child>\n"
                           "    <name value=\"first\"/>\n"
                           "    <child>\n"
                           "      <name value=\"second\"/>\n"
                           "      <child pointerID=\"1000000\"/>\n"
                           "    </child>\n"
                           "  </child>\n"
                           "</morvelObject>\n"
                           "</XMLSerialization>";
    P r;
    ASSERT_TRUE(readText(document, r));
    ASSERT_NE(r._child, nullptr);
    EXPECT_EQ(str(r._child->_name), "first");
    ASSERT_NE(r._child->_child, nullptr);
    EXPECT_EQ(str(r._child->_child->_name), "second");
    // Shows that the explicit pointerID 1000000 resolved to the first unnumbered element and did
    // not produce a third object.
    EXPECT_EQ(r._child->_child->_child, r._child);
    // Both chained objects came from the reader; each is deleted once, and the inner one goes
    // first.
    delete r._child->_child;
    delete r._child;
}

TEST_F(XMLStreamTest, TheDeepestDocumentTheParserAcceptsReadsBack)
{
    // Each P of the chain nests one element deeper; the parser accepts 1000 levels.
    const int length = static_cast<int>(XMLDataFileParser::kMaxElementDepth) - 3;
    std::string document = "<XMLSerialization><morvelObject typeName=\"mvl::P\">";
    for (int i = 0; i < length; ++i)
        document += "<child><value value=\"" + std::to_string(i) + "\"/>";
    for (int i = 0; i < length; ++i)
        document += "</child>";
    document += "</morvelObject></XMLSerialization>";
    // On the stack of a job scheduler worker, where loaders may run.
    P r;
    bool ok = false;
    // The read runs on another thread, and this thread waits for it to finish before r or ok is
    // used.
    mvlTest::runOnWorkerStack([&] { ok = readText(document, r); });
    ASSERT_TRUE(ok);
    int count = 0;
    // Walks the chain the reader built, checks that the values run from 0 upward in nesting order,
    // and deletes each link once it has read its successor.
    for (P* p = r._child; p != nullptr; ++count)
    {
        EXPECT_EQ(p->_value, count);
        P* next = p->_child;
        delete p;
        p = next;
    }
    EXPECT_EQ(count, length);
}

TEST_F(XMLStreamTest, UnknownElementsAreSkippedAndMissingOnesKeepTheirValues)
{
    const char* document = "<XMLSerialization><morvelObject typeName=\"mvl::P\">"
                           "<retired value=\"1\"/><name value=\"n\"/>"
                           "</morvelObject></XMLSerialization>";
    P r;
    // Set before the read: the document has no value element, and the check below expects 42 to
    // survive.
    r._value = 42;
    // Collects the log messages while it is in scope, so the count below sees only this read's
    // reports.
    mvlTest::LogCapture log;
    ASSERT_TRUE(readText(document, r));
    EXPECT_EQ(str(r._name), "n");
    EXPECT_EQ(r._value, 42);
    // Reported once, although both passes visit the element.
    EXPECT_EQ(log.count("Attribute named retired unexpected on node morvelObject"), 1u);
}

TEST_F(XMLStreamTest, ObjectsAreChosenByTypeName)
{
    const char* document = "<XMLSerialization>"
                           "<morvelObject typeName=\"mvl::Leaf\"><id value=\"3\"/></morvelObject>"
                           "<morvelObject typeName=\"mvl::DerivedP\"><value value=\"5\"/>"
                           "<extra value=\"2\"/></morvelObject>"
                           "</XMLSerialization>";
    // A P reads the DerivedP element (the Leaf does not derive from P); "extra" is not a member
    // of P and is skipped.
    P p;
    ASSERT_TRUE(readText(document, p));
    EXPECT_EQ(p._value, 5);
    // A DerivedP reads its own element in full.
    DerivedP d;
    ASSERT_TRUE(readText(document, d));
    EXPECT_EQ(d._extra, 2.0f);
    // No element names a Node: nothing is read.
    Node n;
    n._id = 9;
    // The read fails and n keeps its preset id of 9, so a failed type match changes nothing in the
    // target.
    EXPECT_FALSE(readText(document, n));
    EXPECT_EQ(n._id, 9);
}

TEST_F(XMLStreamTest, ArrayEntriesFollowTheirIndex)
{
    // The ints entries appear out of order with explicit indices. The labels entries have no index
    // and take their position, 0 and 1.
    const char* document = "<XMLSerialization><morvelObject typeName=\"mvl::Node\">"
                           "<ints><element index=\"2\" value=\"30\"/><element index=\"0\" "
                           "value=\"10\"/><element index=\"1\" value=\"20\"/></ints>"
                           "<labels><element value=\"a\"/><element value=\"b\"/></labels>"
                           "<leaves><element index=\"1\"><id value=\"11\"/></element>"
                           "<element index=\"0\"><id value=\"10\"/></element></leaves>"
                           "</morvelObject></XMLSerialization>";
    Node n;
    ASSERT_TRUE(readText(document, n));
    // The array is sized by its number of entries, three here, and each value lands at its index,
    // not at its place in the text.
    ASSERT_EQ(n._ints.size(), 3u);
    EXPECT_EQ(n._ints[0], 10);
    EXPECT_EQ(n._ints[1], 20);
    EXPECT_EQ(n._ints[2], 30);
    ASSERT_EQ(n._labels.size(), 2u);
    EXPECT_EQ(str(n._labels[0]), "a");
    EXPECT_EQ(str(n._labels[1]), "b");
    ASSERT_EQ(n._leaves.size(), 2u);
    EXPECT_EQ(n._leaves[0]._id, 10);
    EXPECT_EQ(n._leaves[1]._id, 11);
}

TEST_F(XMLStreamTest, BothVectorLayoutsReadTheSame)
{
    const char* attributes = "<XMLSerialization><morvelObject typeName=\"mvl::Node\">"
                             "<position x=\"1\" y=\"2\" z=\"3\"/>"
                             "<orientation x=\"0\" y=\"0\" z=\"0.5\" w=\"0.25\"/>"
                             "</morvelObject></XMLSerialization>";
    const char* children = "<XMLSerialization><morvelObject typeName=\"mvl::Node\">"
                           "<position><x value=\"1\"/><y value=\"2\"/><z value=\"3\"/></position>"
                           "<orientation><z value=\"0.5\"/><w value=\"0.25\"/></orientation>"
                           "</morvelObject></XMLSerialization>";
    for (const char* document : {attributes, children})
    {
        SCOPED_TRACE(document);
        Node n;
        // Preset so the read must overwrite w, from 1 to 0.25. The child layout gives no x for the
        // orientation, so x keeps the 0 set here.
        n._orientation = Quaternion(0, 0, 0, 1);
        ASSERT_TRUE(readText(document, n));
        EXPECT_EQ(n._position.x, 1.0f);
        EXPECT_EQ(n._position.y, 2.0f);
        EXPECT_EQ(n._position.z, 3.0f);
        EXPECT_EQ(n._orientation.z, 0.5f);
        EXPECT_EQ(n._orientation.w, 0.25f);
        EXPECT_EQ(n._orientation.x, 0.0f);
    }
}

TEST_F(XMLStreamTest, ImportFromResolvesIncludesAcrossDirectories)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(testing::TempDir()) / "mvlXMLStreamTest" / "include";
    // Cleared first, so files left by an earlier run cannot satisfy the includes.
    fs::remove_all(dir);
    fs::create_directories(dir / "parts");
    // character.xml includes parts/object.xml, which in turn names child.xml with no directory;
    // the read finds it in parts, next to the file that includes it.
    std::ofstream(dir / "character.xml")
        << "<XMLSerialization Version=\"6\"><include file=\"parts/object.xml\"/>"
           "</XMLSerialization>";
    std::ofstream(dir / "parts" / "object.xml")
        << "<morvelObject typeName=\"mvl::P\"><name value=\"top\"/>"
           "<include file=\"child.xml\"/></morvelObject>";
    std::ofstream(dir / "parts" / "child.xml")
        << "<child pointerID=\"5\"><name value=\"included\"/></child>";
    XMLStream stream;
    // Loads the file into _root with its includes in place. The root keeps its name and Version
    // attribute, as the two checks below show.
    ASSERT_TRUE(stream.importFrom((dir / "character.xml").c_str()));
    EXPECT_EQ(str(stream._root.getName()), "XMLSerialization");
    EXPECT_EQ(stream._root.getAttribute<int>("Version", 0), 6);
    P r;
    ASSERT_TRUE(stream.unpack(stream._root, r));
    EXPECT_EQ(str(r._name), "top");
    ASSERT_NE(r._child, nullptr);
    EXPECT_EQ(str(r._child->_name), "included");
    // The included child was made by the reader and must be freed here.
    delete r._child;
}

TEST_F(XMLStreamTest, ImportAndExportFailuresAreReturned)
{
    XMLStream stream;
    // Gives the root an attribute, so the checks below can show that a failed import leaves the
    // root empty.
    stream._root.addAttribute("Version", 6);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stream.importFrom("/no/such/file.xml"));
    // A directory is refused just like a missing file.
    EXPECT_FALSE(stream.importFrom(testing::TempDir().c_str())); // a directory
    // The captured output is thrown away; the reports of these failures are not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream._root.getAttributesCount(), 0u);
    EXPECT_EQ(stream._root.getChildrenCount(), 0u);
    stream._root.addAttribute("Version", 6);
    // The test expects 1 from an export to a path whose directory does not exist.
    EXPECT_EQ(stream.exportTo("/no/such/dir/out.xml"), 1);
}

// ---- rejected documents ----

TEST_F(XMLStreamTest, DamagedDocumentsAreRejectedWithoutLeaks)
{
    struct Case
    {
        const char* what;
        // The body goes inside a morvelObject element of type mvl::Node with pointerID 1, in the
        // loop below.
        const char* body; // content of a Node's morvelObject element
        const char* report;
    };
    // Traced for "index outside the array": two entries size ints to 2, so index 2 is refused. In
    // "damage after objects were made", objects 3, 8 and 12 exist before the labels index 5 fails.
    const Case cases[] = {
        {"string without value", "<name/>", "no attribute of name : value"},
        {"map entry with one child",
         "<groups><element><element index=\"0\" value=\"k\"/></element></groups>",
         "secondChild != NULL"},
        {"map entry without children", "<groups><element/></groups>", "firstChild != NULL"},
        {"pair entry with one child", "<curves><element index=\"0\"><element/></element></curves>",
         "secondChild != NULL"},
        {"index outside the array",
         "<ints><element index=\"0\" value=\"1\"/><element index=\"2\" value=\"3\"/></ints>",
         "element index 2 outside an array of 2 entries"},
        {"negative index", "<labels><element index=\"-1\" value=\"a\"/></labels>",
         "outside an array of 1 entries"},
        {"pointer to an unrelated class",
         "<next pointerID=\"7\" typeName=\"mvl::Leaf\"><id value=\"1\"/></next>",
         "an object of type mvl::Leaf is read where mvl::Node is declared"},
        {"pointer to an object of another class",
         "<leaves><element index=\"0\" pointerID=\"9\"/></leaves><next pointerID=\"9\"/>",
         "object 9 is not a mvl::Node"},
        {"pointer to an object of another class read later",
         "<next pointerID=\"9\"/><leaves><element index=\"0\" pointerID=\"9\"/></leaves>",
         "object 9 of type mvl::Leaf is referred to as mvl::Node"},
        {"pointer to a temporary", "<main pointerID=\"4\"/><other pointerID=\"4\"/>", "temporary"},
        {"repeated map key",
         "<groups><element><element index=\"0\" value=\"k\"/><element index=\"1\"/></element>"
         "<element><element index=\"0\" value=\"k\"/><element index=\"1\"/></element></groups>",
         "map key repeated"},
        {"member element given twice",
         "<children><element pointerID=\"3\"><name value=\"a\"/></element></children>"
         "<children><element pointerID=\"4\"/></children>",
         "member children given twice"},
        {"array index given twice",
         "<children><element index=\"1\" pointerID=\"3\"/><element index=\"1\" "
         "pointerID=\"4\"/></children>",
         "array entry 1 given twice"},
        {"damage after objects were made",
         "<children><element pointerID=\"3\"><name value=\"made\"/></element></children>"
         "<next pointerID=\"8\"><children><element pointerID=\"12\"/></children></next>"
         "<labels><element index=\"5\" value=\"x\"/></labels>",
         "outside an array"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string document = std::string("<XMLSerialization><morvelObject pointerID=\"1\" "
                                           "typeName=\"mvl::Node\">") +
                               c.body + "</morvelObject></XMLSerialization>";
        Node n;
        std::string report;
        // The read must return false, and the captured text must contain the case's report.
        EXPECT_FALSE(readTextQuietly(document, n, report));
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        // Pointers are set in the second pass only: nothing from the rejected read is adopted.
        EXPECT_EQ(n._next, nullptr);
        EXPECT_EQ(n._other, nullptr);
        // Each entry must be null, whether the refused read left the array empty or gave it
        // entries.
        for (Node* child : n._children)
            EXPECT_EQ(child, nullptr);
    }
}

// The stand-in made for `first` numbers an item 3 inside it; `pick` points at that item. The box
// read by value replaces the stand-in and forgets the item, and another box takes number 3: the
// Item pointer must not be set to it.
TEST_F(XMLStreamTest, ANumberFreedWithAStandInKeepsTheClassItsPointersRequire)
{
    const char* document =
        "<XMLSerialization><morvelObject pointerID=\"1\" typeName=\"mvl::Shelf\">"
        "<first pointerID=\"2\"><items><element index=\"0\" pointerID=\"3\"><id value=\"7\"/>"
        "</element></items></first>"
        "<pick pointerID=\"3\"/>"
        "<boxes><element index=\"0\" pointerID=\"2\"><items/></element>"
        "<element index=\"1\" pointerID=\"3\"><items/></element></boxes>"
        "</morvelObject></XMLSerialization>";
    Shelf shelf;
    std::string report;
    // Refused, because object 3 ends up as a Box while pick requires an Item.
    EXPECT_FALSE(readTextQuietly(document, shelf, report));
    EXPECT_NE(report.find("object 3 of type mvl::Box is referred to as mvl::Item"),
              std::string::npos)
        << report;
    // The Item pointer is left unset, not aimed at the Box that took the number.
    EXPECT_EQ(shelf._pick, nullptr);
}

TEST_F(XMLStreamTest, UnregisteredTypeNamesLeaveThePointerNull)
{
    const char* document =
        "<XMLSerialization><morvelObject typeName=\"mvl::Node\">"
        "<next pointerID=\"3\" typeName=\"mvl::Retired\"><id value=\"1\"/></next>"
        "<id value=\"4\"/>"
        "</morvelObject></XMLSerialization>";
    Node n;
    mvlTest::LogCapture log;
    // An unregistered type does not fail the read, and the later id element is still read.
    ASSERT_TRUE(readText(document, n));
    EXPECT_EQ(n._next, nullptr);
    EXPECT_EQ(n._id, 4);
    EXPECT_EQ(log.count("mvl::Retired is not a registered inspectable type"), 1u);
}

// ---- one graph through both streams ----

struct BinaryFormat
{
    // Names the format in the failure message of the typed tests.
    static const char* name() { return "binary"; }
    template <typename T> static bool writeRead(const T& in, T& out)
    {
        mvl::BinaryStream writer;
        writer.writeObject(in);
        mvl::BinaryStream reader;
        // Copies the writer's bytes into a string, so the reader imports from a buffer of its own.
        std::string bytes = writer._stream.str();
        reader.importFrom(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return reader.readObject(out);
    }
};

struct XMLFormat
{
    static const char* name() { return "xml"; }
    template <typename T> static bool writeRead(const T& in, T& out)
    {
        XMLStream writer;
        // Written the same way as the worked example, with Version 6 on the root.
        writer._root.addAttribute("Version", 6);
        writer.pack(writer._root, in);
        std::ostringstream text;
        XMLDataFileParser().writeToBuffer(text, writer._root);
        XMLStream reader;
        // A parse failure is returned as a failed round trip.
        if (!XMLDataFileParser().readFromBuffer(text.str().c_str(), reader._root))
            return false;
        return reader.unpack(reader._root, out);
    }
};

// A graph with shared pointers, cycles, pointers into owned nodes from arrays, maps and pairs,
// by-value objects in arrays and behind accessors, and a shared math value.
void buildGraph(Graph& g)
{
    // One math value shared by all five nodes. Graph's destructor frees it once.
    g._anchor = new Vector3(1.5f, -2.0f, 0.1f);
    for (int i = 0; i < 5; ++i)
    {
        Node* n = new Node();
        n->_name = ("node" + std::to_string(i)).c_str();
        n->_id = i * 10 - 7;
        // Values from 4000000000 upward are above the largest signed 32-bit int, 2147483647, so
        // the count has to travel as unsigned.
        n->_count = 4000000000u + static_cast<unsigned int>(i);
        // The small offset makes weights that a short decimal form would not give back exactly;
        // the graph comparison uses exact equality.
        n->_weight = 0.1f * static_cast<float>(i) + 1e-7f;
        n->_flag = i % 2 == 0;
        n->_position = Vector3(static_cast<float>(i), 0.25f, -1e-3f);
        n->_orientation = Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
        n->_level = 100 + i;
        n->_pivot = Vector3(0.5f, static_cast<float>(i), 2.0f);
        n->_main._id = 1000 + i;
        n->_main._offset = Vector3(3.0f, 2.0f, 1.0f);
        n->_anchor = g._anchor;
        g._nodes.push_back(n);
    }
    // A raw view of the node pointers, for building the links below.
    Node** nodes = g._nodes.data();
    g._root = nodes[0];
    nodes[0]->_next = nodes[1];
    nodes[1]->_next = nodes[0]; // a cycle
    // A node whose const pointer refers to itself.
    nodes[2]->_other = nodes[2];
    nodes[0]->_children.push_back(nodes[3]);
    // A null entry in the middle, which must keep its place, index 1, in the copy.
    nodes[0]->_children.push_back(nullptr);
    nodes[0]->_children.push_back(nodes[4]);
    // Node 4 is listed in two arrays, and the copy must still hold one object for both.
    nodes[3]->_children.push_back(nodes[4]); // shared
    nodes[1]->_ints = {1, -2, 3};
    // Includes 1e30 and negative zero. The comparison checks the bytes, so the sign of zero must
    // survive.
    nodes[1]->_floats = {0.1f, 1e30f, -0.0f};
    nodes[1]->_bools = {true, false, true};
    nodes[1]->_intArray = {7, 8};
    // Labels with the XML special characters and an empty string, which the XML writer must escape
    // and read back unchanged.
    nodes[1]->_labels = {MvlString("a <&> \"b\" 'c'"), MvlString(""), MvlString("z")};
    nodes[1]->_uvs = {Vector2(0.5f, 0.25f), Vector2(1.0f, 2.0f)};
    Leaf leaf;
    leaf._id = 5;
    leaf._offset = Vector3(1, 2, 3);
    // The leaf is copied into the array each time, so changing its id between pushes gives entries
    // 5 and 6.
    nodes[2]->_leaves.push_back(leaf);
    leaf._id = 6;
    nodes[2]->_leaves.push_back(leaf);
    nodes[3]->_groups[MvlString("heads")].push_back(nodes[1]);
    nodes[3]->_groups[MvlString("heads")].push_back(nodes[2]);
    // operator[] on its own adds a key whose array is empty; the copy must hold that key as well.
    nodes[3]->_groups[MvlString("empty")];
    nodes[3]->_curves.push_back({MvlString("fade"), PODArray<float>{0.0f, 0.5f, 1.0f}});
    // A pair whose float array is empty.
    nodes[3]->_curves.push_back({MvlString("none"), PODArray<float>()});
    nodes[4]->_friends.push_back(nodes[0]);
    // Node 4 lists itself among its friends.
    nodes[4]->_friends.push_back(nodes[4]);
}

// Index of each node of the graph, for comparing pointers across graphs.
std::map<const Node*, int> indexOf(const Graph& g)
{
    // Null maps to -1, so null pointers compare equal across the two graphs.
    std::map<const Node*, int> index{{nullptr, -1}};
    for (size_t i = 0; i < g._nodes.size(); ++i)
        index[g._nodes[i]] = static_cast<int>(i);
    return index;
}

template <typename Container>
std::vector<int> mapped(const Container& c, std::map<const Node*, int>& index)
{
    std::vector<int> out;
    for (const Node* n : c)
        out.push_back(index.count(n) != 0 ? index[n] : -2);
    return out;
}

bool sameVector(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

void expectEqualGraphs(const Graph& a, const Graph& b)
{
    ASSERT_EQ(a._nodes.size(), b._nodes.size());
    auto ia = indexOf(a);
    auto ib = indexOf(b);
    // Pointers are compared by node index, since the two graphs hold different objects.
    EXPECT_EQ(ia[a._root], ib[b._root]);
    ASSERT_NE(b._anchor, nullptr);
    EXPECT_TRUE(sameVector(*a._anchor, *b._anchor));
    for (size_t i = 0; i < a._nodes.size(); ++i)
    {
        SCOPED_TRACE("node " + std::to_string(i));
        const Node& x = *a._nodes[i];
        const Node& y = *b._nodes[i];
        EXPECT_EQ(str(x._name), str(y._name));
        EXPECT_EQ(x._id, y._id);
        EXPECT_EQ(x._count, y._count);
        EXPECT_EQ(x._weight, y._weight);
        EXPECT_EQ(x._flag, y._flag);
        EXPECT_TRUE(sameVector(x._position, y._position));
        EXPECT_EQ(x._orientation.w, y._orientation.w);
        EXPECT_EQ(x._orientation.x, y._orientation.x);
        EXPECT_EQ(ia[x._next], ib[y._next]);
        EXPECT_EQ(ia[x._other], ib[y._other]);
        EXPECT_EQ(mapped(x._children, ia), mapped(y._children, ib));
        EXPECT_EQ(std::vector<int>(x._ints.begin(), x._ints.end()),
                  std::vector<int>(y._ints.begin(), y._ints.end()));
        ASSERT_EQ(x._floats.size(), y._floats.size());
        for (size_t k = 0; k < x._floats.size(); ++k)
            EXPECT_EQ(memcmp(&x._floats[k], &y._floats[k], sizeof(float)), 0);
        EXPECT_EQ(std::vector<bool>(x._bools.begin(), x._bools.end()),
                  std::vector<bool>(y._bools.begin(), y._bools.end()));
        EXPECT_EQ(std::vector<int>(x._intArray.begin(), x._intArray.end()),
                  std::vector<int>(y._intArray.begin(), y._intArray.end()));
        ASSERT_EQ(x._labels.size(), y._labels.size());
        for (size_t k = 0; k < x._labels.size(); ++k)
            EXPECT_EQ(str(x._labels[k]), str(y._labels[k]));
        ASSERT_EQ(x._uvs.size(), y._uvs.size());
        for (size_t k = 0; k < x._uvs.size(); ++k)
            EXPECT_TRUE(x._uvs[k].x == y._uvs[k].x && x._uvs[k].y == y._uvs[k].y);
        ASSERT_EQ(x._leaves.size(), y._leaves.size());
        for (size_t k = 0; k < x._leaves.size(); ++k)
            EXPECT_TRUE(x._leaves[k] == y._leaves[k]);
        ASSERT_EQ(x._groups.size(), y._groups.size());
        for (auto entry = x._groups.begin(); entry != x._groups.end(); ++entry)
        {
            ASSERT_TRUE(y._groups.contains(entry->key()));
            // The const_cast is needed only for operator[]; contains was checked just above, so no
            // key is inserted.
            EXPECT_EQ(mapped(entry->value(), ia),
                      mapped(const_cast<Node&>(y)._groups[entry->key()], ib));
        }
        ASSERT_EQ(x._curves.size(), y._curves.size());
        for (size_t k = 0; k < x._curves.size(); ++k)
        {
            EXPECT_EQ(str(x._curves[k].first), str(y._curves[k].first));
            EXPECT_EQ(std::vector<float>(x._curves[k].second.begin(), x._curves[k].second.end()),
                      std::vector<float>(y._curves[k].second.begin(), y._curves[k].second.end()));
        }
        // Compared with b's own anchor, so every node of the copy must share the single Vector3
        // that the copy owns.
        EXPECT_EQ(y._anchor, b._anchor); // the shared math value stays shared
        EXPECT_EQ(x._level, y._level);
        EXPECT_TRUE(sameVector(x._pivot, y._pivot));
        EXPECT_TRUE(x._main == y._main);
        EXPECT_EQ(mapped(x._friends, ia), mapped(y._friends, ib));
    }
}

// Reuses XMLStreamTest's setup, so every class is registered for both formats.
template <typename Format> class StreamRoundTrip : public XMLStreamTest
{
};
using Formats = ::testing::Types<BinaryFormat, XMLFormat>;
TYPED_TEST_SUITE(StreamRoundTrip, Formats);

TYPED_TEST(StreamRoundTrip, AGraphReadsBackEqual)
{
    Graph original;
    buildGraph(original);
    Graph copy;
    ASSERT_TRUE(TypeParam::writeRead(original, copy)) << TypeParam::name();
    // Compares node by node, with pointers mapped to indices within each graph.
    expectEqualGraphs(original, copy);
}

// The XML writer puts a pointee's content at its first pointer even when the object is also
// written by value later; the reader then replaces the object it made for the pointer by the one
// read by value. Objects numbered inside the replaced one must follow to the new one.
TYPED_TEST(StreamRoundTrip, PointersIntoAnObjectMetFirstThroughAPointerReachTheObjectByValue)
{
    Shelf original;
    original._boxes.resize(2);
    original._boxes[0]._items.resize(2);
    original._boxes[0]._items[0]._id = 7;
    original._boxes[0]._items[1]._id = 8;
    original._boxes[1]._items.resize(1);
    original._boxes[1]._items[0]._id = 9;
    // Points into the array that is written after it, so the pointer is met first.
    original._first = &original._boxes[0];
    // Points at the second item of the first box, one level deeper inside the same object.
    original._pick = &original._boxes[0]._items[1];
    Shelf copy;
    ASSERT_TRUE(TypeParam::writeRead(original, copy)) << TypeParam::name();
    ASSERT_EQ(copy._boxes.size(), 2u);
    ASSERT_EQ(copy._boxes[0]._items.size(), 2u);
    EXPECT_EQ(copy._boxes[0]._items[1]._id, 8);
    // The pointers must land inside the copy's own array, not on objects made separately for them.
    EXPECT_EQ(copy._first, &copy._boxes[0]);
    EXPECT_EQ(copy._pick, &copy._boxes[0]._items[1]);
}

} // namespace
