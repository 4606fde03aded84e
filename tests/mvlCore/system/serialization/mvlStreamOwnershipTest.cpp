// Owning pointers through both object streams: graphs whose owners delete what they own read
// back whole, and files that would make an owner delete an object twice (a second owner, an owned
// root or object held by value, an ownership cycle) are refused without leak or double delete.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"
#include "mvlStreamTestSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::XMLDataFileParser;
using mvl::XMLStream;

/// A part owns its child and its parts, and deletes them; `peer` only refers. Live parts are
/// counted, so that a leak leaves the count above zero and a double delete takes it below.
struct Part
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    static int live;
    Part() { ++live; }
    // Descriptors of members held by value offer copies; a copy owns nothing.
    Part(const Part& other) : _id(other._id), _peer(other._peer) { ++live; }
    Part& operator=(const Part& other)
    {
        _id = other._id;
        _peer = other._peer;
        return *this;
    }
    ~Part()
    {
        --live;
        delete _child;
        for (Part* part : _parts)
            delete part;
    }
    /// Forgets the pointers a test set by hand to build a graph the reader must refuse.
    void disown()
    {
        _child = nullptr;
        _parts.clear();
    }

    int _id = 0;
    Part* _child = nullptr;
    Array<Part*> _parts;
    Part* _peer = nullptr;
};
int Part::live = 0;
MVL_DEFINE_RTTI(Part, "mvl::OwningPart", "0a4e0000-0000-4000-8000-000000000001",
                &Part::addAttributes)
void Part::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Part>()
        .member("id",    &Part::_id)
        .owned ("child", &Part::_child)
        .owned ("parts", &Part::_parts)
        .member("peer",  &Part::_peer);
    // clang-format on
}

/// Holds one part by value, owns another, and refers to a third. Its tag is set through
/// accessors, so reads take both passes.
struct Holder
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    ~Holder() { delete _main; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    Part _inner;
    Part* _main = nullptr;
    Part* _link = nullptr;
    int _tag = 0;
};
MVL_DEFINE_RTTI(Holder, "mvl::OwningHolder", "0a4e0000-0000-4000-8000-000000000002",
                &Holder::addAttributes)
void Holder::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Holder>()
        .member   ("inner", &Holder::_inner)
        .owned    ("main",  &Holder::_main)
        .member   ("link",  &Holder::_link)
        .accessors("tag",   &Holder::getTag, &Holder::setTag);
    // clang-format on
}

struct BinaryFormat
{
    static bool writeRead(const Holder& in, Holder& out)
    {
        mvl::BinaryStream writer;
        writer.writeObject(in);
        std::string bytes = writer._stream.str();
        mvl::BinaryStream reader;
        reader.importFrom(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return reader.readObject(out);
    }
};

struct XMLFormat
{
    static bool writeRead(const Holder& in, Holder& out)
    {
        XMLStream writer;
        writer.pack(writer._root, in);
        std::ostringstream text;
        XMLDataFileParser().writeToBuffer(text, writer._root);
        XMLStream reader;
        return XMLDataFileParser().readFromBuffer(text.str().c_str(), reader._root) &&
               reader.unpack(reader._root, out);
    }
};

class OwnershipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        Part::createClassRTTI(true);
        Holder::createClassRTTI(true);
        Part::live = 0;
    }
    void TearDown() override
    {
        Holder::destroyClassRTTI(true);
        Part::destroyClassRTTI(true);
        mvl::finishCore();
    }
};

template <typename Format> class StreamOwnershipTest : public OwnershipTest
{
};

using Formats = ::testing::Types<BinaryFormat, XMLFormat>;
TYPED_TEST_SUITE(StreamOwnershipTest, Formats);

TYPED_TEST(StreamOwnershipTest, OwnedTreesWithSharedNonOwningPointersReadBackWhole)
{
    {
        Holder in;
        in._main = new Part();
        in._main->_id = 1;
        in._main->_child = new Part();
        in._main->_child->_id = 2;
        for (int i = 0; i < 3; ++i)
        {
            in._main->_parts.push_back(new Part());
            in._main->_parts[i]->_id = 10 + i;
            in._main->_parts[i]->_peer = in._main->_child; // shared, not owned
        }
        in._link = in._main->_parts[2];
        in._inner._peer = in._main;
        in._inner._child = new Part(); // owned by the part held by value
        in._inner._child->_id = 3;

        Holder out;
        ASSERT_TRUE(TypeParam::writeRead(in, out));
        ASSERT_NE(out._main, nullptr);
        ASSERT_NE(out._main->_child, nullptr);
        EXPECT_EQ(out._main->_child->_id, 2);
        ASSERT_EQ(out._main->_parts.size(), 3u);
        for (Part* part : out._main->_parts)
            EXPECT_EQ(part->_peer, out._main->_child);
        EXPECT_EQ(out._link, out._main->_parts[2]);
        EXPECT_EQ(out._inner._peer, out._main);
        ASSERT_NE(out._inner._child, nullptr);
        EXPECT_EQ(out._inner._child->_id, 3);
    }
    EXPECT_EQ(Part::live, 0);
}

// Each graph is built by hand, written, and its extra owning pointers forgotten again before it
// is destroyed; the reader must refuse the file, delete what it made and leave the target
// destructible.
TYPED_TEST(StreamOwnershipTest, FilesGivingAnObjectTwoOwnersOrOwningWhatIsHeldAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(Holder&)> build;
    };
    const Case cases[] = {
        {"second owner through a pointer and an array",
         [](Holder& h)
         {
             h._main = new Part();
             Part* shared = new Part();
             h._main->_child = shared;
             h._main->_parts.push_back(shared);
         }},
        {"two entries of one owning array",
         [](Holder& h)
         {
             h._main = new Part();
             Part* shared = new Part();
             h._main->_parts.push_back(shared);
             h._main->_parts.push_back(shared);
         }},
        {"second owner in another object",
         [](Holder& h)
         {
             h._main = new Part();
             h._main->_child = new Part();
             h._inner._child = h._main->_child;
         }},
        {"owned object held by value",
         [](Holder& h)
         {
             h._main = new Part();
             h._main->_child = &h._inner;
         }},
        {"owned object held by value, owner met first",
         [](Holder& h) { h._inner._child = &h._inner; }},
        {"cycle of two made objects",
         [](Holder& h)
         {
             Part* a = new Part();
             Part* b = new Part();
             a->_child = b;
             b->_child = a;
             h._link = a;
         }},
        {"object owning itself",
         [](Holder& h)
         {
             Part* a = new Part();
             a->_parts.push_back(a);
             h._link = a;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Part::live = 0;
        {
            Holder in;
            c.build(in);
            Holder out;
            int built = Part::live;
            testing::internal::CaptureStderr();
            bool ok = TypeParam::writeRead(in, out);
            std::string report = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(ok);
            EXPECT_EQ(Part::live, built) << "the objects the read made are deleted";
            EXPECT_EQ(out._main, nullptr) << "and no pointer to them is left";
            EXPECT_EQ(out._link, nullptr);
            EXPECT_EQ(out._inner._child, nullptr);
            // Take the hand-made graph apart: each part once, whatever points to it.
            std::vector<Part*> made;
            auto collect = [&](Part* part)
            {
                if (part != nullptr && part != &in._inner &&
                    std::find(made.begin(), made.end(), part) == made.end())
                    made.push_back(part);
            };
            collect(in._main);
            collect(in._link);
            collect(in._inner._child);
            for (size_t i = 0; i < made.size(); ++i)
            {
                collect(made[i]->_child);
                for (Part* part : made[i]->_parts)
                    collect(part);
            }
            in._inner.disown();
            in._main = nullptr;
            for (Part* part : made)
            {
                part->disown();
                delete part;
            }
        }
        EXPECT_EQ(Part::live, 0);
    }
}

// A binary pointer record may name an object whose data comes later: its owning claim is
// checked once the first pass has read everything, like the others.
TEST_F(OwnershipTest, BinaryPointersToObjectsWrittenLaterAreClaimedLikeTheOthers)
{
    const char* kPart = "0a4e0000-0000-4000-8000-000000000001";
    // Holder 1: inner (Part 2: id, child, parts, peer), main, link, tag. The inner part names
    // part 3 by number through `child` (owning) or `peer`; `main` then holds part 3 inline.
    auto holder = [&](bool owning)
    {
        mvlTest::Builder b;
        b.u32(1).u32(4).u32(2).u32(4).u32(0);
        if (owning)
            b.u32(3).id(kPart).byte(0).u32(0).u32(0);
        else
            b.u32(0).u32(0).u32(3).id(kPart).byte(0);
        b.u32(3).id(kPart).byte(1).u32(3).u32(4).u32(7).u32(0).u32(0).u32(0);
        return b.u32(0).u32(0).bytes;
    };
    for (bool owning : {false, true})
    {
        SCOPED_TRACE(owning ? "owned twice" : "owned once, referred to before");
        std::vector<unsigned char> bytes = holder(owning);
        mvl::BinaryStream stream;
        stream.importFrom(bytes.data(), bytes.size());
        {
            Holder out;
            mvlTest::LogCapture log;
            EXPECT_EQ(stream.readObject(out), !owning);
            EXPECT_EQ(log.count("object 3 has a second owner"), owning ? 1u : 0u);
            if (!owning)
            {
                ASSERT_NE(out._main, nullptr);
                EXPECT_EQ(out._main->_id, 7);
                EXPECT_EQ(out._inner._peer, out._main);
            }
            EXPECT_EQ(out._inner._child, nullptr);
        }
        EXPECT_EQ(Part::live, 0);
    }
}

// A part has no accessors: readObject stores its pointers itself, once the checks at the end of
// the first pass have passed. An ownership cycle found there leaves the target's pointers as they
// were, the one the data sets to null included.
TEST_F(OwnershipTest, BinaryReadRefusedAfterStoringPointersPutsThemBack)
{
    {
        Part root;
        Part* a = new Part();
        Part* b = new Part();
        root._peer = a; // refers only; a and b own each other
        a->_child = b;
        b->_child = a;
        mvl::BinaryStream writer;
        writer.writeObject(root);

        Part out;
        Part* kept = new Part();
        Part other;
        out._child = kept;
        out._peer = &other;
        int built = Part::live;
        mvl::BinaryStream reader;
        reader.importFrom(reinterpret_cast<const unsigned char*>(writer._stream.data()),
                          writer.getLength());
        mvlTest::LogCapture log;
        EXPECT_FALSE(reader.readObject(out));
        EXPECT_EQ(log.count("owns itself through a chain of owners"), 1u);
        EXPECT_EQ(out._child, kept);
        EXPECT_EQ(out._peer, &other);
        EXPECT_EQ(Part::live, built);
        a->disown();
        b->disown();
        delete a;
        delete b;
    }
    EXPECT_EQ(Part::live, 0);
}

// XML lets a pointer element carry the content of an object that is read by value later: the
// object made for the pointer stands in until then. Its content is not read again into the object
// that replaces it, which would then own what another owner owns.
TEST_F(OwnershipTest, XMLReplacedStandInsContentIsNotReadIntoItsReplacement)
{
    {
        const char* document =
            "<XMLSerialization><morvelObject pointerID=\"1\" typeName=\"mvl::OwningHolder\">"
            "<link pointerID=\"2\"><child pointerID=\"5\"><id value=\"1\"/></child></link>"
            "<inner pointerID=\"2\"><id value=\"2\"/></inner>"
            "<main pointerID=\"3\"><child pointerID=\"5\"/></main>"
            "</morvelObject></XMLSerialization>";
        XMLStream stream;
        ASSERT_TRUE(XMLDataFileParser().readFromBuffer(document, stream._root));
        Holder holder;
        ASSERT_TRUE(stream.unpack(stream._root, holder));
        EXPECT_EQ(holder._link, &holder._inner);
        EXPECT_EQ(holder._inner._id, 2);
        EXPECT_EQ(holder._inner._child, nullptr);
        ASSERT_NE(holder._main, nullptr);
        ASSERT_NE(holder._main->_child, nullptr);
        EXPECT_EQ(holder._main->_child->_id, 1);
    }
    EXPECT_EQ(Part::live, 0);

    // Pointer elements without "pointerID" are numbered in reading order: the second pass, which
    // leaves the replaced stand-in's content out, must still give each the first pass's number.
    // The object made inside that content is then received by no pointer, and is deleted.
    {
        const char* document =
            "<XMLSerialization><morvelObject pointerID=\"1\" typeName=\"mvl::OwningHolder\">"
            "<link pointerID=\"2\"><child><id value=\"1\"/></child></link>"
            "<inner pointerID=\"2\"/>"
            "<main><id value=\"3\"/><child><id value=\"4\"/></child></main>"
            "</morvelObject></XMLSerialization>";
        XMLStream stream;
        ASSERT_TRUE(XMLDataFileParser().readFromBuffer(document, stream._root));
        Holder holder;
        ASSERT_TRUE(stream.unpack(stream._root, holder));
        EXPECT_EQ(holder._inner._child, nullptr);
        ASSERT_NE(holder._main, nullptr);
        EXPECT_EQ(holder._main->_id, 3);
        ASSERT_NE(holder._main->_child, nullptr);
        EXPECT_EQ(holder._main->_child->_id, 4);
        EXPECT_EQ(Part::live, 3);
    }
    EXPECT_EQ(Part::live, 0);
}

} // namespace
