// Binary stream: the documented byte layout, object sharing, every member encoding, and reads of
// damaged data (which must fail cleanly: no crash, no leak, a destructible target).
#include "mvlCore/system/serialization/mvlBinaryStream.h"

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlStreamTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::Array;
using mvl::BinaryStream;
using mvl::MvlMap;
using mvl::MvlString;
using mvl::PODArray;
using mvl::Quaternion;
using mvl::Uuid;
using mvl::Vector2;
using mvl::Vector3;

using Bytes = std::vector<unsigned char>;
using mvlTest::Builder;

// ---- reflected test classes ----

/// The class of the documented example: a name, a value and a non-owning child pointer.
struct P
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _name;
    int _value = 0;
    P* _child = nullptr;
};
MVL_DEFINE_RTTI(P, "mvl::P", "0badc0de-0000-4000-8000-000000000001", &P::addAttributes)
void P::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<P>()
        .member("name",  &P::_name)
        .member("value", &P::_value)
        .member("child", &P::_child);
    // clang-format on
}

struct Q
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _number = 0;
};
MVL_DEFINE_RTTI(Q, "Q", "0badc0de-0000-4000-8000-000000000002", &Q::addAttributes)
void Q::addAttributes()
{
    mvl::AttributeTable<Q>().member("number", &Q::_number);
}

/// A Q held by value and a P pointer, to aim a pointer at an object of another class.
struct Mixed
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Q _q;
    P* _p = nullptr;
};
MVL_DEFINE_RTTI(Mixed, "Mixed", "0badc0de-0000-4000-8000-000000000003", &Mixed::addAttributes)
void Mixed::addAttributes()
{
    mvl::AttributeTable<Mixed>().member("q", &Mixed::_q).member("p", &Mixed::_p);
}

/// A class with a reflected base: its records list the base's attributes first.
struct Labelled : P
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _extra = 0;
    Labelled* _peer = nullptr;
};
MVL_DEFINE_RTTI(Labelled, "Labelled", "0badc0de-0000-4000-8000-000000000006",
                &Labelled::addAttributes)
void Labelled::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Labelled>()
        .base<P>()
        .member("extra", &Labelled::_extra)
        .member("peer",  &Labelled::_peer);
    // clang-format on
}

/// A member behind accessors: readObject must then read the bytes a second time and call the
/// setters there, once each.
struct Guarded
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _value = 0;
    P* _target = nullptr;
    P* _owned = nullptr; // read through a plain member
    int _setterCalls = 0;
    int getValue() const { return _value; }
    void setValue(int value)
    {
        _value = value;
        ++_setterCalls;
    }
    P* getTarget() const { return _target; }
    void setTarget(P* target)
    {
        _target = target;
        ++_setterCalls;
    }
};
MVL_DEFINE_RTTI(Guarded, "Guarded", "0badc0de-0000-4000-8000-000000000005", &Guarded::addAttributes)
void Guarded::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Guarded>()
        .member   ("owned",  &Guarded::_owned)
        .accessors("value",  &Guarded::getValue,  &Guarded::setValue)
        .accessors("target", &Guarded::getTarget, &Guarded::setTarget);
    // clang-format on
}

/// Every member encoding of the format. Pointers do not own: the objects a read makes are
/// collected from the graph and deleted by the destructor (each once).
struct Scene
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    bool _enabled = false;
    unsigned int _flags = 0;
    float _scale = 0.0f;
    MvlString _title;
    Vector3 _origin;
    Quaternion _turn;
    P* _focus = nullptr; // before _members: points into it
    Array<P> _members;
    PODArray<int> _ids;
    PODArray<float> _weights;
    PODArray<bool> _mask;
    Array<int> _counts;
    Array<float> _levels;
    Array<MvlString> _tags;
    Array<Vector2> _uvs;
    Array<P*> _links;
    Array<const P*> _views;
    PODArray<P*> _raw;
    const P* _anchor = nullptr;
    MvlMap<MvlString, Array<P*>> _groups;
    Array<std::pair<MvlString, PODArray<float>>> _curves;
    Vector3* _pivot = nullptr;
    Vector3* _pivotAgain = nullptr;
    Quaternion* _spin = nullptr;
    bool _ownsHeapObjects = false;

    ~Scene()
    {
        if (!_ownsHeapObjects)
            return;
        for (P* p : heapNodes())
            delete p;
        delete _pivot;
        if (_pivotAgain != _pivot)
            delete _pivotAgain;
        delete _spin;
    }

    bool inMembers(const P* p) const
    {
        return _members.size() != 0 && p >= _members.data() &&
               p < _members.data() + _members.size();
    }
    std::set<P*> heapNodes() const
    {
        std::set<P*> found;
        std::vector<const P*> todo;
        auto visit = [&](const P* p)
        {
            if (p != nullptr && !inMembers(p) && found.insert(const_cast<P*>(p)).second)
                todo.push_back(p);
        };
        visit(_focus);
        visit(_anchor);
        for (P* p : _links)
            visit(p);
        for (const P* p : _views)
            visit(p);
        for (P* p : _raw)
            visit(p);
        for (auto entry = _groups.begin(); entry != _groups.end(); ++entry)
            for (P* p : entry->value())
                visit(p);
        for (const P& member : _members)
            visit(member._child);
        while (!todo.empty())
        {
            const P* p = todo.back();
            todo.pop_back();
            visit(p->_child);
        }
        return found;
    }
};
MVL_DEFINE_RTTI(Scene, "mvl::Scene", "0badc0de-0000-4000-8000-000000000004", &Scene::addAttributes)
void Scene::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Scene>()
        .member("enabled",    &Scene::_enabled)
        .member("flags",      &Scene::_flags)
        .member("scale",      &Scene::_scale)
        .member("title",      &Scene::_title)
        .member("origin",     &Scene::_origin)
        .member("turn",       &Scene::_turn)
        .member("focus",      &Scene::_focus)
        .member("members",    &Scene::_members)
        .member("ids",        &Scene::_ids)
        .member("weights",    &Scene::_weights)
        .member("mask",       &Scene::_mask)
        .member("counts",     &Scene::_counts)
        .member("levels",     &Scene::_levels)
        .member("tags",       &Scene::_tags)
        .member("uvs",        &Scene::_uvs)
        .member("links",      &Scene::_links)
        .member("views",      &Scene::_views)
        .member("raw",        &Scene::_raw)
        .member("anchor",     &Scene::_anchor)
        .member("groups",     &Scene::_groups)
        .member("curves",     &Scene::_curves)
        .member("pivot",      &Scene::_pivot)
        .member("pivotAgain", &Scene::_pivotAgain)
        .member("spin",       &Scene::_spin);
    // clang-format on
}

/// Its first member, a Q, is exposed through a const-reference accessor: the writer gives that
/// Q the wrapper's address, and so its number. `self` points back at the wrapper.
struct Wrapped
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Q _q;
    int _n = 0;
    Wrapped* _self = nullptr;
    const Q& getQ() const { return _q; }
    void setQ(const Q& q) { _q = q; }
};
MVL_DEFINE_RTTI(Wrapped, "Wrapped", "0badc0de-0000-4000-8000-000000000007", &Wrapped::addAttributes)
void Wrapped::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Wrapped>()
        .accessors("q",    &Wrapped::getQ, &Wrapped::setQ)
        .member   ("n",    &Wrapped::_n)
        .member   ("self", &Wrapped::_self);
    // clang-format on
}

/// A P behind a reference accessor: read into a temporary, handed to the setter in the second
/// pass.
struct Boxed
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    P _p;
    int _n = 0;
    const P& getP() const { return _p; }
    void setP(const P& p) { _p = p; }
};
MVL_DEFINE_RTTI(Boxed, "Boxed", "0badc0de-0000-4000-8000-000000000009", &Boxed::addAttributes)
void Boxed::addAttributes()
{
    mvl::AttributeTable<Boxed>().accessors("p", &Boxed::getP, &Boxed::setP).member("n", &Boxed::_n);
}

/// Owns a list of subtrees.
struct Tree
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    ~Tree()
    {
        for (Tree* kid : _kids)
            delete kid;
    }
    Array<Tree*> _kids;
};
MVL_DEFINE_RTTI(Tree, "Tree", "0badc0de-0000-4000-8000-000000000008", &Tree::addAttributes)
void Tree::addAttributes()
{
    mvl::AttributeTable<Tree>().owned("kids", &Tree::_kids);
}

/// Two math-value pointers, to name one value from both.
struct Pinned
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Vector3* _at = nullptr;
    Vector3* _again = nullptr;
};
MVL_DEFINE_RTTI(Pinned, "Pinned", "0badc0de-0000-4000-8000-00000000000a", &Pinned::addAttributes)
void Pinned::addAttributes()
{
    mvl::AttributeTable<Pinned>().member("at", &Pinned::_at).member("again", &Pinned::_again);
}

/// Scalars of several types listed in another order than they lie in the object, around a
/// string, and one read by a descriptor of its own: readObject copies runs of plain scalars
/// without their descriptors.
struct Packed
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _a = 0;
    float _b = 0;
    MvlString _name;
    float _d = 0;
    unsigned int _e = 0;
    int _f = 0;
    unsigned int _g = 0;
    int _doubled = 0;
};

/// A plain member's descriptor whose unpack does more: it doubles the value read.
class DoublingAttribute : public mvl::Attribute<int, Packed>
{
public:
    using mvl::Attribute<int, Packed>::Attribute;
    void unpack(BinaryStream& stream, void* object) const override
    {
        mvl::Attribute<int, Packed>::unpack(stream, object);
        static_cast<Packed*>(object)->_doubled *= 2;
    }
};

MVL_DEFINE_RTTI(Packed, "Packed", "0badc0de-0000-4000-8000-00000000000b", &Packed::addAttributes)
void Packed::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Packed>()
        .member("a",    &Packed::_a)
        .member("b",    &Packed::_b)
        .member("name", &Packed::_name)
        .member("f",    &Packed::_f)
        .member("e",    &Packed::_e)
        .member("d",    &Packed::_d)
        .member("g",    &Packed::_g);
    // clang-format on
    mvl::RTTI* record = Packed::getClassRTTI();
    record->addAttribute(DoublingAttribute("doubled", record, &Packed::_doubled));
    record->addAttribute(mvl::Attribute<int, Packed>("last", record, &Packed::_a));
}

// ---- helpers ----

class BinaryStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        for (auto create :
             {&P::createClassRTTI, &Q::createClassRTTI, &Mixed::createClassRTTI,
              &Scene::createClassRTTI, &Guarded::createClassRTTI, &Labelled::createClassRTTI,
              &Wrapped::createClassRTTI, &Tree::createClassRTTI, &Boxed::createClassRTTI,
              &Pinned::createClassRTTI, &Packed::createClassRTTI})
            create(true);
    }
    void TearDown() override
    {
        for (auto destroy :
             {&Packed::destroyClassRTTI, &Pinned::destroyClassRTTI, &Boxed::destroyClassRTTI,
              &Tree::destroyClassRTTI, &Wrapped::destroyClassRTTI, &Labelled::destroyClassRTTI,
              &Guarded::destroyClassRTTI, &Scene::destroyClassRTTI, &Mixed::destroyClassRTTI,
              &Q::destroyClassRTTI, &P::destroyClassRTTI})
            destroy(true);
        mvl::finishCore();
    }
};

Bytes bytesOf(const BinaryStream& stream)
{
    const auto* data = reinterpret_cast<const unsigned char*>(stream._stream.data());
    return Bytes(data, data + stream.getLength());
}

template <typename T> Bytes writeBytes(const T& object)
{
    BinaryStream stream;
    stream.writeObject(object);
    return bytesOf(stream);
}

/// The write as a caller drives it by hand: both passes visit every attribute.
template <typename T> Bytes writeBytesInTwoPasses(const T& object)
{
    BinaryStream stream;
    stream.write(object, true);
    stream._firstPass = false;
    stream.write(object, true);
    return bytesOf(stream);
}

template <typename T> bool readBytes(const Bytes& bytes, T& object)
{
    static const unsigned char none = 0;
    BinaryStream stream;
    stream.importFrom(bytes.empty() ? &none : bytes.data(), bytes.size());
    return stream.readObject(object);
}

/// The read as a caller drives it by hand: two full passes over the bytes.
template <typename T> bool readBytesInTwoPasses(const Bytes& bytes, T& object)
{
    static const unsigned char none = 0;
    BinaryStream stream;
    stream.importFrom(bytes.empty() ? &none : bytes.data(), bytes.size());
    bool ok = stream.read(object);
    if (ok)
    {
        stream._firstPass = false;
        stream._stream.seekg(0);
        ok = stream.read(object);
        stream._firstPass = true;
    }
    return ok;
}

const char* const kP = "0badc0de-0000-4000-8000-000000000001";

/// A scene with one value in every member and shared objects in several places.
struct SceneSample
{
    Scene scene;
    P a, b, c;
    Vector3 pivot{1.5f, -2.0f, 4.25f};

    SceneSample()
    {
        a._name = "a";
        a._value = 1;
        b._name = "b";
        b._value = 2;
        c._name = "c";
        c._value = 3;
        a._child = &b;
        b._child = &a; // a cycle
        Scene& s = scene;
        s._enabled = true;
        s._flags = 0xA5A5u;
        s._scale = 0.5f;
        s._title = "scene";
        s._origin = Vector3(1, 2, 3);
        s._turn = Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
        s._members.resize(2);
        s._members[0]._name = "m0";
        s._members[1]._name = "m1";
        s._members[1]._child = &c;
        s._focus = &s._members[1];
        s._ids = {4, -5, 6};
        s._weights = {0.25f};
        s._mask = {true, false, true};
        s._counts = {7, 8};
        s._levels = {9.5f};
        s._tags = {MvlString("x"), MvlString(""), MvlString("zz")};
        s._uvs = {Vector2(1, 2), Vector2(3, 4)};
        s._links = {&a, nullptr, &a, &s._members[0]};
        s._views = {&b, &c};
        s._raw = {&c};
        s._anchor = &a;
        s._groups[MvlString("one")] = {&b};
        s._groups[MvlString("")] = {};
        s._curves.push_back(std::make_pair(MvlString("k"), PODArray<float>{1.0f, 2.0f}));
        s._pivot = &pivot;
        s._pivotAgain = &pivot;
    }
};

// ---- the documented layout ----

TEST_F(BinaryStreamTest, DocumentedExampleByteForByte)
{
    P r;
    P c;
    r._name = "a";
    r._value = 7;
    r._child = &c;
    c._name = "b";
    c._value = 8;
    Bytes expected = Builder()
                         .u32(1)
                         .u32(3)
                         .text("a")
                         .u32(7)
                         .u32(2)
                         .id(kP)
                         .byte(1)
                         .u32(2)
                         .u32(3)
                         .text("b")
                         .u32(8)
                         .u32(0)
                         .bytes;
    ASSERT_EQ(expected.size(), 59u);
    EXPECT_EQ(writeBytes(r), expected);

    P copy;
    BinaryStream stream;
    stream.importFrom(expected.data(), expected.size());
    ASSERT_TRUE(stream.readObject(copy));
    EXPECT_EQ(stream.getPosition(), 59u);
    EXPECT_EQ(copy._name, MvlString("a"));
    EXPECT_EQ(copy._value, 7);
    ASSERT_NE(copy._child, nullptr);
    EXPECT_EQ(copy._child->_name, MvlString("b"));
    EXPECT_EQ(copy._child->_value, 8);
    EXPECT_EQ(copy._child->_child, nullptr);
    delete copy._child;
}

TEST_F(BinaryStreamTest, AFirstMemberBehindAReferenceAccessorSharesTheOwnersNumber)
{
    Wrapped in;
    in._q._number = 5;
    in._n = 6;
    in._self = &in;
    Bytes bytes = writeBytes(in);
    // The wrapper and its Q are both object 1.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), Builder().u32(1).u32(3).u32(1).bytes);
    for (bool byHand : {false, true})
    {
        SCOPED_TRACE(byHand ? "two passes by hand" : "readObject");
        Wrapped out;
        ASSERT_TRUE(byHand ? readBytesInTwoPasses(bytes, out) : readBytes(bytes, out));
        EXPECT_EQ(out._q._number, 5);
        EXPECT_EQ(out._n, 6);
        EXPECT_EQ(out._self, &out);
    }
}

TEST_F(BinaryStreamTest, SmallEncodings)
{
    P empty;
    // A null pointer is 4 zero bytes; an empty string is a zero length.
    EXPECT_EQ(writeBytes(empty), Builder().u32(1).u32(3).u32(0).u32(0).u32(0).bytes);

    BinaryStream stream;
    stream._firstPass = false;
    stream.write(true);
    stream.write(0x01020304u);
    stream.write(Uuid(kP));
    stream.write(Vector3(1, 2, 3));
    stream.write(static_cast<const Vector3*>(nullptr));
    stream.write("xy", 2u);
    EXPECT_EQ(stream.getLength(), 1u + 4 + 16 + 12 + 5 + 2);
    stream._firstPass = true;
    stream.write(false);   // nothing in the first pass
    stream.write("z", 1u); // raw bytes in either pass
    EXPECT_EQ(stream.getLength(), 41u);
}

TEST_F(BinaryStreamTest, TwoPointersToOneObjectShareItAfterReading)
{
    P shared;
    shared._name = "s";
    P first;
    P second;
    first._child = &shared;
    second._child = &shared;
    Scene holder;
    holder._links = {&first, &second};
    Bytes bytes = writeBytes(holder);

    // The first record of the shared object is inline, the second carries its number only.
    BinaryStream check;
    check.importFrom(bytes.data(), bytes.size());
    Scene copy;
    copy._ownsHeapObjects = true;
    ASSERT_TRUE(check.readObject(copy));
    ASSERT_EQ(copy._links.size(), 2u);
    ASSERT_NE(copy._links[0]->_child, nullptr);
    EXPECT_EQ(copy._links[0]->_child, copy._links[1]->_child);
    EXPECT_EQ(copy._links[0]->_child->_name, MvlString("s"));
    EXPECT_EQ(copy.heapNodes().size(), 3u);
}

TEST_F(BinaryStreamTest, EveryEncodingRoundTripsToTheSameBytes)
{
    SceneSample sample;
    Bytes bytes = writeBytes(sample.scene);
    EXPECT_EQ(writeBytesInTwoPasses(sample.scene), bytes);

    Scene copy;
    copy._ownsHeapObjects = true;
    ASSERT_TRUE(readBytes(bytes, copy));
    EXPECT_EQ(writeBytes(copy), bytes);

    EXPECT_TRUE(copy._enabled);
    EXPECT_EQ(copy._flags, 0xA5A5u);
    EXPECT_EQ(copy._title, MvlString("scene"));
    EXPECT_EQ(copy._origin.z, 3.0f);
    EXPECT_EQ(copy._turn.w, 0.9f);
    // A pointer met before the array that holds its object ends up pointing into the array.
    EXPECT_EQ(copy._focus, &copy._members[1]);
    EXPECT_EQ(copy._links[3], &copy._members[0]);
    EXPECT_EQ(copy._links[0], copy._links[2]);
    EXPECT_EQ(copy._links[1], nullptr);
    EXPECT_EQ(copy._anchor, copy._links[0]);
    EXPECT_EQ(copy._links[0]->_child->_child, copy._links[0]); // the cycle
    EXPECT_EQ(copy._views[1], copy._raw[0]);
    EXPECT_EQ(copy._members[1]._child, copy._raw[0]);
    EXPECT_EQ(copy._mask[1], false);
    EXPECT_EQ(copy._tags[2], MvlString("zz"));
    EXPECT_EQ(copy._uvs[1].y, 4.0f);
    ASSERT_EQ(copy._groups.size(), 2u);
    EXPECT_EQ(copy._groups[MvlString("one")][0], copy._views[0]);
    EXPECT_EQ(copy._curves[0].second[1], 2.0f);
    ASSERT_NE(copy._pivot, nullptr);
    EXPECT_EQ(copy._pivot, copy._pivotAgain);
    EXPECT_EQ(copy._pivot->z, 4.25f);
    EXPECT_EQ(copy._spin, nullptr);
    EXPECT_EQ(copy.heapNodes().size(), 3u);
}

TEST_F(BinaryStreamTest, FilesAndBuffers)
{
    SceneSample sample;
    BinaryStream out;
    out.writeObject(sample.scene);
    char path[] = "/tmp/mvlBinaryStreamTestXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(out.exportTo(path));
    EXPECT_FALSE(out.exportTo("/nonexistent-dir/file"));

    BinaryStream in;
    ASSERT_TRUE(in.importFrom(path));
    EXPECT_EQ(bytesOf(in), bytesOf(out));
    Scene copy;
    copy._ownsHeapObjects = true;
    EXPECT_TRUE(in.readObject(copy));
    remove(path);
}

// ---- rejected reads ----

TEST_F(BinaryStreamTest, DataOfAnotherAttributeListIsRejectedWithoutReadingAttributes)
{
    Bytes bytes = Builder().u32(1).u32(2).text("a").u32(7).bytes;
    P target;
    target._value = 42;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readBytes(bytes, target));
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Morvel assert failed: rtti.getAttributesCount() == attributesCount"),
              std::string::npos);
    EXPECT_NE(report.find("the Inspectable object of type : mvl::P passed as an argument to "
                          "BinaryStream::read has a different attributes count, 3, than the one "
                          "being read from the stream, 2"),
              std::string::npos);
    EXPECT_EQ(target._value, 42);
    EXPECT_EQ(target._name, MvlString(""));
}

TEST_F(BinaryStreamTest, DamagedDataIsRejected)
{
    const char* unknown = "0badc0de-0000-4000-8000-0000000000ff";
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    // P records: number, count 3, name, value, child pointer record.
    const Case cases[] = {
        {"valid, null child", Builder().u32(1).u32(3).text("a").u32(7).u32(0).bytes, true},
        {"unregistered type, not inline: null pointer",
         Builder().u32(1).u32(3).text("a").u32(7).u32(2).id(unknown).byte(0).bytes, true},
        {"unregistered type with its data inline",
         Builder()
             .u32(1)
             .u32(3)
             .text("a")
             .u32(7)
             .u32(2)
             .id(unknown)
             .byte(1)
             .u32(2)
             .u32(3)
             .text("b")
             .u32(8)
             .u32(0)
             .bytes,
         false},
        {"string longer than the data", Builder().u32(1).u32(3).u32(1000).byte('a').bytes, false},
        {"huge string length", Builder().u32(1).u32(3).u32(0xFFFFFFFF).bytes, false},
        {"truncated after the name", Builder().u32(1).u32(3).text("a").bytes, false},
        {"object number 0", Builder().u32(0).u32(3).text("a").u32(7).u32(0).bytes, false},
        {"object number out of range",
         Builder().u32(0x7FFFFFFF).u32(3).text("a").u32(7).u32(0).bytes, false},
        {"pointer number out of range",
         Builder().u32(1).u32(3).text("a").u32(7).u32(0x7FFFFFFF).id(kP).byte(0).bytes, false},
        {"inline flag 2", Builder().u32(1).u32(3).text("a").u32(7).u32(2).id(kP).byte(2).bytes,
         false},
        {"pointer to itself, inline again",
         Builder()
             .u32(1)
             .u32(3)
             .text("a")
             .u32(7)
             .u32(1)
             .id(kP)
             .byte(1)
             .u32(1)
             .u32(3)
             .text("b")
             .u32(8)
             .u32(0)
             .bytes,
         false},
        {"pointer to itself, by number",
         Builder().u32(1).u32(3).text("a").u32(7).u32(1).id(kP).byte(0).bytes, true},
        {"pointee record under another number",
         Builder()
             .u32(1)
             .u32(3)
             .text("a")
             .u32(7)
             .u32(2)
             .id(kP)
             .byte(1)
             .u32(3)
             .u32(3)
             .text("b")
             .u32(8)
             .u32(0)
             .bytes,
         false},
        {"pointer to a class that is not a P",
         Builder()
             .u32(1)
             .u32(3)
             .text("a")
             .u32(7)
             .u32(2)
             .id("0badc0de-0000-4000-8000-000000000002")
             .byte(1)
             .u32(2)
             .u32(1)
             .u32(5)
             .bytes,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        P target;
        testing::internal::CaptureStderr();
        bool ok = readBytes(c.bytes, target);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok);
        if (target._child != &target)
            delete target._child;
    }
}

TEST_F(BinaryStreamTest, RejectedReadCanBeRetriedWithAnotherClass)
{
    // As file loaders do: data of an older attribute list fails with the current class and is
    // then read with the class whose list matches, from the same stream.
    P r;
    r._name = "r";
    r._value = 3;
    P c;
    r._child = &c;
    BinaryStream stream;
    stream.writeObject(r);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        Mixed wrong;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(stream.readObject(wrong));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(stream.getPosition(), 0u);
    }
    P copy;
    ASSERT_TRUE(stream.readObject(copy));
    EXPECT_EQ(copy._value, 3);
    ASSERT_NE(copy._child, nullptr);
    delete copy._child;
}

TEST_F(BinaryStreamTest, PointerToAnObjectOfAnotherClassIsRejected)
{
    Mixed valid;
    valid._q._number = 5;
    Bytes good = writeBytes(valid);
    Mixed copy;
    ASSERT_TRUE(readBytes(good, copy));
    EXPECT_EQ(copy._q._number, 5);

    // Mixed (1, 2 attributes): Q by value (2, 1 attribute, 5), then a P pointer naming object 2.
    Bytes bad = Builder().u32(1).u32(2).u32(2).u32(1).u32(5).u32(2).id(kP).byte(0).bytes;
    Mixed target;
    EXPECT_FALSE(readBytes(bad, target));
    EXPECT_EQ(target._p, nullptr);
}

// A pointer record without its object's data (inline flag 0) names an object read before or
// after it; it is resolved and checked once the first pass has read everything, in both kinds
// of read.
TEST_F(BinaryStreamTest, PointersByNumberAreResolvedOnceTheFirstPassIsOver)
{
    const char* kLabelled = "0badc0de-0000-4000-8000-000000000006";
    // A Labelled record up to its child pointer: number 1, 5 attributes, name, value.
    auto root = [] { return Builder().u32(1).u32(5).text("r").u32(1); };
    // Labelled object 2, named b, pointing back at the root.
    auto peer = [&](Builder b)
    { return b.u32(2).u32(5).text("b").u32(2).u32(0).u32(0).u32(1).id(kLabelled).byte(0).bytes; };
    enum Expect
    {
        SharedPeer, // child and peer are object 2, which points back at the root
        EmptyChild, // child is a new P with nothing read into it
        NullChild,  // the class of child is not registered
        Refused,
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        Expect expect;
        const char* report;
    };
    const Case cases[] = {
        {"an object whose data comes later",
         peer(root().u32(2).id(kLabelled).byte(0).u32(3).u32(2).id(kLabelled).byte(1)), SharedPeer,
         nullptr},
        {"an object never written: an empty one of the class the record names",
         root().u32(2).id(kP).byte(0).u32(3).u32(0).bytes, EmptyChild, nullptr},
        {"an object never written, of an unregistered class",
         root().u32(2).id("0badc0de-0000-4000-8000-0000000000ff").byte(0).u32(3).u32(0).bytes,
         NullChild, "0badc0de-0000-4000-8000-0000000000ff is not a registered inspectable type"},
        {"an object of the declared class's base",
         root()
             .u32(2)
             .id(kP)
             .byte(1)
             .u32(2)
             .u32(3)
             .text("p")
             .u32(0)
             .u32(0)
             .u32(3)
             .u32(2)
             .id(kLabelled)
             .byte(0)
             .bytes,
         Refused, "object 2 of type mvl::P is referred to as Labelled"},
        {"an object never written, of a class that is not the declared one",
         root().u32(2).id("0badc0de-0000-4000-8000-000000000002").byte(0).u32(3).u32(0).bytes,
         Refused, "an object of type Q is read where mvl::P is declared"},
    };
    for (const Case& c : cases)
    {
        for (bool byHand : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (byHand ? ", two passes by hand" : ""));
            Labelled out;
            mvlTest::LogCapture log;
            bool ok = byHand ? readBytesInTwoPasses(c.bytes, out) : readBytes(c.bytes, out);
            EXPECT_EQ(ok, c.expect != Refused);
            if (c.report != nullptr)
            {
                EXPECT_EQ(log.count(c.report), 1u);
            }
            switch (c.expect)
            {
            case SharedPeer:
                ASSERT_NE(out._peer, nullptr);
                EXPECT_EQ(out._child, out._peer);
                EXPECT_EQ(out._peer->_name, MvlString("b"));
                EXPECT_EQ(out._peer->_peer, &out);
                delete out._peer;
                break;
            case EmptyChild:
                ASSERT_NE(out._child, nullptr);
                EXPECT_EQ(out._child->_name, MvlString(""));
                EXPECT_EQ(out._peer, nullptr);
                delete out._child;
                break;
            case NullChild:
            case Refused:
                EXPECT_EQ(out._child, nullptr);
                EXPECT_EQ(out._peer, nullptr);
                break;
            }
        }
    }

    // Math values have no empty stand-in: one named and never written refuses the read.
    Builder floats;
    floats.u32(0x3F800000).u32(0x40000000).u32(0x40400000); // 1, 2, 3
    Bytes later = Builder().u32(1).u32(2).u32(2).byte(0).u32(2).byte(1).bytes;
    later.insert(later.end(), floats.bytes.begin(), floats.bytes.end());
    Bytes never = Builder().u32(1).u32(2).u32(2).byte(0).u32(0).byte(0).bytes;
    for (bool byHand : {false, true})
    {
        SCOPED_TRACE(byHand ? "two passes by hand" : "readObject");
        Pinned shared;
        ASSERT_TRUE(byHand ? readBytesInTwoPasses(later, shared) : readBytes(later, shared));
        ASSERT_NE(shared._at, nullptr);
        EXPECT_EQ(shared._at, shared._again);
        EXPECT_EQ(shared._at->z, 3.0f);
        delete shared._at;

        Pinned dangling;
        mvlTest::LogCapture log;
        EXPECT_FALSE(byHand ? readBytesInTwoPasses(never, dangling) : readBytes(never, dangling));
        EXPECT_EQ(log.count("math value 2 is referred to but never written"), 1u);
        EXPECT_EQ(dangling._at, nullptr);
    }
}

TEST_F(BinaryStreamTest, EveryTruncationAndByteChangeReadsSafely)
{
    SceneSample sample;
    Bytes bytes = writeBytes(sample.scene);
    testing::internal::CaptureStderr();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        Scene target;
        target._ownsHeapObjects = true;
        Bytes cut(bytes.begin(), bytes.begin() + length);
        EXPECT_FALSE(readBytes(cut, target)) << "length " << length;
        EXPECT_TRUE(target.heapNodes().empty());
    }
    size_t accepted = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        for (unsigned char value : {0x00, 0x01, 0x02, 0x7F, 0xFF})
        {
            if (bytes[i] == value)
                continue;
            Bytes changed = bytes;
            changed[i] = value;
            Scene target;
            target._ownsHeapObjects = true;
            accepted += readBytes(changed, target) ? 1 : 0;
        }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(accepted, 0u); // changed values inside scalars still read
}

TEST_F(BinaryStreamTest, ReadObjectAgreesWithTwoFullPassesOnEveryByteChange)
{
    // readObject stores the pointers the first pass noted instead of reading the bytes again
    // when every member is a plain one (as in Scene): stand-ins replaced by objects read later,
    // pointers into arrays, shared and null pointers must come out as the second pass sets them.
    SceneSample sample;
    Bytes bytes = writeBytes(sample.scene);
    std::vector<Bytes> inputs = {bytes};
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        for (unsigned char value : {0x00, 0x01, 0x02, 0xFF})
        {
            if (bytes[i] == value)
                continue;
            inputs.push_back(bytes);
            inputs.back()[i] = value;
        }
    }
    testing::internal::CaptureStderr();
    size_t accepted = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Scene quick;
        quick._ownsHeapObjects = true;
        Scene full;
        full._ownsHeapObjects = true;
        bool ok = readBytes(inputs[i], quick);
        ASSERT_EQ(ok, readBytesInTwoPasses(inputs[i], full)) << "input " << i;
        if (!ok)
            continue;
        ++accepted;
        ASSERT_EQ(writeBytes(quick), writeBytes(full)) << "input " << i;
        EXPECT_EQ(quick._focus != nullptr && quick.inMembers(quick._focus),
                  full._focus != nullptr && full.inMembers(full._focus));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(accepted, 1u);
}

TEST_F(BinaryStreamTest, RunsOfScalarsReadAsTheirDescriptorsWould)
{
    // readObject copies consecutive plain scalars in one step; a hand-driven read unpacks each
    // through its descriptor. Both must give the same members, and for every truncation the
    // same refusal at the same byte.
    Packed sample;
    sample._a = -7;
    sample._b = 1.5f;
    sample._name = "packed";
    sample._d = 2.25f;
    sample._e = 300000u;
    sample._f = 123456;
    sample._g = 200;
    sample._doubled = 21;
    Bytes bytes = writeBytes(sample);
    for (bool byHand : {false, true})
    {
        SCOPED_TRACE(byHand ? "two passes by hand" : "readObject");
        Packed out;
        ASSERT_TRUE(byHand ? readBytesInTwoPasses(bytes, out) : readBytes(bytes, out));
        EXPECT_EQ(out._a, -7); // also the last attribute
        EXPECT_EQ(out._b, 1.5f);
        EXPECT_EQ(out._name, MvlString("packed"));
        EXPECT_EQ(out._d, 2.25f);
        EXPECT_EQ(out._e, 300000u);
        EXPECT_EQ(out._f, 123456);
        EXPECT_EQ(out._g, 200u);
        // The derived descriptor's unpack ran (each pass reads the value afresh).
        EXPECT_EQ(out._doubled, 42);
    }
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE("length " + std::to_string(length));
        Bytes cut(bytes.begin(), bytes.begin() + length);
        Packed quick;
        Packed full;
        mvlTest::LogCapture quickLog;
        EXPECT_FALSE(readBytes(cut, quick));
        std::vector<std::string> quickMessages = quickLog.messages;
        quickLog.messages.clear();
        EXPECT_FALSE(readBytesInTwoPasses(cut, full));
        EXPECT_EQ(quickMessages, quickLog.messages);
        ASSERT_EQ(quickMessages.size(), 1u);
        EXPECT_EQ(writeBytes(quick), writeBytes(full));
    }
}

TEST_F(BinaryStreamTest, BaseAttributesComeFirstInWholeAndHandDrivenCalls)
{
    Labelled second;
    second._name = "b";
    second._extra = 2;
    Labelled first;
    first._name = "a";
    first._value = 1;
    first._extra = 3;
    first._peer = &second;
    second._peer = &first;
    const char* kLabelled = "0badc0de-0000-4000-8000-000000000006";
    // name, value, child (P's), then extra and peer; the peer's record is inline.
    Bytes expected = Builder()
                         .u32(1)
                         .u32(5)
                         .text("a")
                         .u32(1)
                         .u32(0)
                         .u32(3)
                         .u32(2)
                         .id(kLabelled)
                         .byte(1)
                         .u32(2)
                         .u32(5)
                         .text("b")
                         .u32(0)
                         .u32(0)
                         .u32(2)
                         .u32(1)
                         .id(kLabelled)
                         .byte(0)
                         .bytes;
    EXPECT_EQ(writeBytes(first), expected);
    EXPECT_EQ(writeBytesInTwoPasses(first), expected);

    for (bool whole : {true, false})
    {
        SCOPED_TRACE(whole);
        Labelled copy;
        ASSERT_TRUE(whole ? readBytes(expected, copy) : readBytesInTwoPasses(expected, copy));
        EXPECT_EQ(copy._name, MvlString("a"));
        EXPECT_EQ(copy._extra, 3);
        ASSERT_NE(copy._peer, nullptr);
        EXPECT_EQ(copy._peer->_extra, 2);
        EXPECT_EQ(copy._peer->_peer, &copy);
        delete copy._peer;
    }
}

TEST_F(BinaryStreamTest, AccessorsAreSetOnceAfterBothPasses)
{
    P target;
    target._name = "t";
    P owned;
    owned._name = "o";
    Guarded source;
    source._value = 5;
    source._target = &target;
    source._owned = &owned;
    Bytes bytes = writeBytes(source);

    Guarded copy;
    ASSERT_TRUE(readBytes(bytes, copy));
    EXPECT_EQ(copy._value, 5);
    EXPECT_EQ(copy._setterCalls, 2);
    ASSERT_NE(copy._target, nullptr);
    ASSERT_NE(copy._owned, nullptr);
    EXPECT_EQ(copy._target->_name, MvlString("t"));
    EXPECT_EQ(copy._owned->_name, MvlString("o"));
    EXPECT_EQ(writeBytes(copy), bytes);
    delete copy._target;
    delete copy._owned;
}

TEST_F(BinaryStreamTest, NestingIsReadUpToALimit)
{
    // A chain of P written inline, one level per object: deep graphs read, runaway nesting in
    // damaged data is rejected before the stack runs out.
    for (size_t depth : {900u, 1500u})
    {
        SCOPED_TRACE(depth);
        std::vector<P> chain(depth);
        for (size_t i = 0; i + 1 < depth; ++i)
            chain[i]._child = &chain[i + 1];
        chain.back()._value = 99;
        Bytes bytes = writeBytes(chain[0]);
        P copy;
        testing::internal::CaptureStderr();
        bool ok = false;
        mvlTest::runOnWorkerStack([&] { ok = readBytes(bytes, copy); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, depth < 1000);
        size_t length = 1;
        P* last = &copy;
        while (last->_child != nullptr)
        {
            last = last->_child;
            ++length;
        }
        EXPECT_EQ(length, ok ? depth : 1);
        EXPECT_EQ(last->_value, ok ? 99 : 0);
        for (P* p = copy._child; p != nullptr;)
        {
            P* next = p->_child;
            delete p;
            p = next;
        }
    }
}

// readObject stores a pointer as soon as its object is known; a read that fails afterwards puts
// back what the pointer held, and deletes the object it made.
TEST_F(BinaryStreamTest, AFailedReadLeavesThePointersItHadStored)
{
    Labelled in;
    P child;
    child._value = 5;
    in._child = &child;
    in._extra = 3;
    Bytes bytes = writeBytes(in);
    bytes.resize(bytes.size() - 2); // the peer's pointer record is cut off
    P previous;
    Labelled out;
    out._child = &previous;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readBytes(bytes, out));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out._child, &previous);
    EXPECT_EQ(out._peer, nullptr);

    // A pointer stored into a temporary (AddressSanitizer builds see a write into freed memory
    // if the temporary goes first).
    Boxed boxed;
    boxed._n = 4;
    Bytes cut = writeBytes(boxed);
    cut.resize(cut.size() - 2);
    Boxed boxedOut;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readBytes(cut, boxedOut));
    testing::internal::GetCapturedStderr();
}

// Every level of a chain of trees claims as many kids as the bytes left could hold, and the first
// kid of each is the next level, inline. Each count alone fits the data; all of them together
// would allocate the bytes' worth of pointers once per level.
TEST_F(BinaryStreamTest, NestedCountsShareOneMemoryBudget)
{
    const size_t size = 256 * 1024;
    const int levels = 200;
    const char* tree = "0badc0de-0000-4000-8000-000000000008";
    Builder data;
    data.u32(1).u32(1);
    for (int level = 0; level < levels; ++level)
    {
        size_t left = size - data.bytes.size() - 4;
        data.u32(static_cast<uint32_t>(left / 4)).u32(level + 2).id(tree).byte(1);
        data.u32(level + 2).u32(1);
    }
    data.u32(0);
    data.bytes.resize(size, 0); // null kids
    Tree read;
    BinaryStream stream;
    stream.importFrom(data.bytes.data(), data.bytes.size());
    mvlTest::LogCapture log;
    EXPECT_FALSE(stream.readObject(read));
    EXPECT_EQ(log.count("the data asks for more than"), 1u);
    EXPECT_EQ(read._kids.size(), (size - 12) / 4); // sized before the deeper levels failed

    // A graph as large as the data allows reads within the budget.
    Tree wide;
    for (int i = 0; i < 1000; ++i)
        wide._kids.push_back(new Tree());
    Tree copy;
    EXPECT_TRUE(readBytes(writeBytes(wide), copy));
    EXPECT_EQ(copy._kids.size(), 1000u);
}

TEST_F(BinaryStreamTest, ClearForgetsNumbersAndTheLastFailure)
{
    P r;
    r._name = "r";
    BinaryStream stream;
    stream.writeObject(r);
    size_t once = stream.getLength();
    stream.writeObject(r); // same stream: r keeps its number
    stream.clear();
    stream.writeObject(r);
    EXPECT_EQ(stream.getLength(), 3 * once);
    Bytes all = bytesOf(stream);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + once, all.begin() + 2 * once));

    BinaryStream in;
    Bytes bad = Builder().u32(1).u32(2).bytes;
    in.importFrom(bad.data(), bad.size());
    P target;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(in.readObject(target));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(in.hasFailed());
    in.clear();
    EXPECT_FALSE(in.hasFailed());
    Bytes good = writeBytes(r);
    in.importFrom(good.data(), good.size());
    EXPECT_TRUE(in.readObject(target));
    EXPECT_EQ(target._name, MvlString("r"));
}

} // namespace
