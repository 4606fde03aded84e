// Attribute descriptors: access kinds, names, and how each family reads and writes through the
// two passes of a stream.
#include "mvlCore/system/inspection/mvlAttribute.h"

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvl::AbstractAttribute;
using mvl::BinaryStream;
using mvl::MvlString;
using mvl::RTTI;
using mvl::Vector3;

// Part is the value type behind Holder's "part" and "peer" descriptors and the reflected base of
// LatePart and FirstPart, so each of those tests depends on its two attributes.
struct Part
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _label;
    int _count = 0;
    // Comparing both fields lets the round-trip test check a whole Part read back through the
    // setPart accessor.
    bool operator==(const Part& o) const { return _label == o._label && _count == o._count; }
};
// The registered name "mvl::Part" is the text that composed names are built from, as the "const
// mvl::Part&" and "const mvl::Part*" value types in the descriptor test show.
MVL_DEFINE_RTTI(Part, "mvl::Part", "a77b0001-0000-4000-8000-000000000001", &Part::addAttributes)
void Part::addAttributes()
{
    // The order of registration is the order of the attributes: label first, then count.
    mvl::AttributeTable<Part>().member("label", &Part::_label).member("count", &Part::_count);
}

/// A host class with an unreflected base before its reflected one: Part does not start it.
struct Unrelated
{
    // Four doubles give Unrelated a non-zero size, so a Part placed after it in a derived class
    // sits at a non-zero offset inside the object.
    double _weights[4] = {};
};
// Unrelated comes first in the base list, so LatePart's Part subobject does not share the object's
// address.
struct LatePart : Unrelated, Part
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _extra = 0;
};
MVL_DEFINE_RTTI(LatePart, "mvl::LatePart", "a77b0001-0000-4000-8000-000000000003",
                &LatePart::addAttributes)
void LatePart::addAttributes()
{
    // Registering Part as a reflected base here is the step the last test expects to end the
    // process with a message.
    mvl::AttributeTable<LatePart>().base<Part>().member("extra", &LatePart::_extra);
}

/// Part first: its attributes are read at the object's address, where Part is.
struct FirstPart : Part, Unrelated
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
};
MVL_DEFINE_RTTI(FirstPart, "mvl::FirstPart", "a77b0001-0000-4000-8000-000000000004",
                &FirstPart::addAttributes)
void FirstPart::addAttributes()
{
    // FirstPart adds no attributes of its own, so its flattened count is exactly Part's two.
    mvl::AttributeTable<FirstPart>().base<Part>();
}

/// Records every setter call, so that the tests can tell when and how often values arrive.
struct Holder
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    int _direct = 0;
    int _viaAccessors = 0;
    Part _part;
    Vector3 _limits[2];
    const Part* _peer = nullptr;
    // The setters append a label here, so a test can compare both the number and the order of
    // setter calls with one vector.
    mutable std::vector<const char*> _calls;

    int getViaAccessors() const { return _viaAccessors; }
    void setViaAccessors(int value)
    {
        _calls.push_back("setViaAccessors");
        _viaAccessors = value;
    }
    const Part& getPart() const { return _part; }
    void setPart(const Part& part)
    {
        _calls.push_back("setPart");
        _part = part;
    }
    // Only indices 0 and 1 are registered, as "lower limit" and "upper limit", so the index always
    // falls inside _limits.
    Vector3 getLimit(unsigned int index) const { return _limits[index]; }
    void setLimit(unsigned int index, Vector3 value)
    {
        // The label depends on the index, so the log shows which of the two indexed descriptors
        // made the call.
        _calls.push_back(index == 0 ? "setLimit0" : "setLimit1");
        _limits[index] = value;
    }
    const Part* getPeer() const { return _peer; }
    void setPeer(const Part* peer)
    {
        _calls.push_back("setPeer");
        _peer = peer;
    }
};
// Holder is registered under a bare name with no namespace, and that name is what appears in the
// missing-accessor exit message.
MVL_DEFINE_RTTI(Holder, "Holder", "a77b0001-0000-4000-8000-000000000002", &Holder::addAttributes)
void Holder::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Holder>()
        .member   ("direct",        &Holder::_direct)
        .accessors("via accessors", &Holder::getViaAccessors, &Holder::setViaAccessors)
        .accessors("part",          &Holder::getPart,         &Holder::setPart)
        .indexed  ("lower limit",   &Holder::getLimit,        &Holder::setLimit, 0)
        .indexed  ("upper limit",   &Holder::getLimit,        &Holder::setLimit, 1)
        .accessors("peer",          &Holder::getPeer,         &Holder::setPeer);
    // clang-format on
}

/// A descriptor that provides no accessor of its own.
struct BareAttribute : mvl::AbstractAttributeT<int, Holder>
{
    using AbstractAttributeT::AbstractAttributeT;
    // The four stream overrides do nothing and exist only so the class can be built; getValue and
    // setValue stay with the base template, which the missing-accessor test expects to stop the
    // process.
    void pack(BinaryStream&, const void*) const override {}
    void unpack(BinaryStream&, void*) const override {}
    void pack(mvl::XMLStream&, mvl::DataItem&, const void*) const override {}
    void unpack(mvl::XMLStream&, const mvl::DataItem&, void*) const override {}
};

class AttributeTest : public ::testing::Test
{
protected:
    // Part is registered before Holder because Holder's "part" and "peer" descriptors name Part as
    // their value type.
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        Part::createClassRTTI(true);
        Holder::createClassRTTI(true);
    }
    // Releasing in the reverse order of SetUp drops Holder's references to Part before Part itself
    // is taken off.
    void TearDown() override
    {
        Holder::destroyClassRTTI(true);
        Part::destroyClassRTTI(true);
        mvl::finishCore();
    }
};

TEST_F(AttributeTest, DescriptorsKnowTheirKindNameOwnerAndValueType)
{
    const RTTI* holder = Holder::getClassRTTI();
    struct Row
    {
        const char* name;
        int kind;
        const char* valueType;
    };
    // A plain member, a by-value getter and an indexed getter all give the Value kind; a getter
    // returning a const reference gives ConstReference; one returning a const pointer gives
    // ConstPointer.
    const Row rows[] = {
        {"direct", AbstractAttribute::Value, "int"},
        {"viaAccessors", AbstractAttribute::Value, "int"},
        {"part", AbstractAttribute::ConstReference, "const mvl::Part&"},
        {"lowerLimit", AbstractAttribute::Value, "mvl::Vector3"},
        {"upperLimit", AbstractAttribute::Value, "mvl::Vector3"},
        {"peer", AbstractAttribute::ConstPointer, "const mvl::Part*"},
    };
    // Six descriptors are expected, one for each entry in Holder's table, in table order.
    ASSERT_EQ(holder->getAttributesCount(), 6u);
    for (unsigned int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const AbstractAttribute* attribute = holder->getAttribute(i);
        // Stored names are normalised, so "via accessors" in the table is expected back as
        // "viaAccessors".
        EXPECT_STREQ(attribute->getName(), rows[i].name);
        EXPECT_EQ(attribute->getAccessKind(), rows[i].kind);
        EXPECT_EQ(attribute->getOwnerRTTI(), holder);
        ASSERT_NE(attribute->getAttributeRTTI(), nullptr);
        EXPECT_STREQ(attribute->getAttributeRTTI()->_typeName, rows[i].valueType);
    }
    // A lookup with the spaced form is normalised the same way, so it reaches the descriptor at
    // index 3.
    EXPECT_EQ(holder->getAttribute("lower limit"), holder->getAttribute(3u));
}

TEST_F(AttributeTest, TypedAccessorsReachTheMember)
{
    const RTTI* holder = Holder::getClassRTTI();
    Holder object;
    // A member descriptor is an Attribute<int, Holder>, so the cast succeeds and the typed
    // accessors write straight into the field.
    auto* direct = dynamic_cast<mvl::Attribute<int, Holder>*>(holder->getAttribute("direct"));
    ASSERT_NE(direct, nullptr);
    direct->setValue(object, 12);
    EXPECT_EQ(object._direct, 12);
    EXPECT_EQ(direct->getValue(object), 12);
    // Indexed descriptors are ContainerAccessorsAttribute instances that bind their index at
    // registration.
    auto* upper = dynamic_cast<mvl::ContainerAccessorsAttribute<Vector3, Holder>*>(
        holder->getAttribute("upperLimit"));
    ASSERT_NE(upper, nullptr);
    // setValue goes through setLimit with the bound index 1, so only _limits[1] changes and
    // _limits[0] keeps its zero.
    upper->setValue(object, Vector3(1, 2, 3));
    EXPECT_EQ(object._limits[1].y, 2.0f);
    EXPECT_EQ(object._limits[0].y, 0.0f);
}

TEST_F(AttributeTest, AccessorFamiliesSetOnceInTheSecondPassAndMembersInBoth)
{
    Part peer;
    peer._label = "peer";
    Holder source;
    source._direct = 7;
    source._viaAccessors = 9;
    source._part._label = "inner";
    source._part._count = 4;
    source._limits[0] = Vector3(-1, -2, -3);
    source._limits[1] = Vector3(1, 2, 3);
    source._peer = &peer;

    // The peer's own record comes first, so that the pointer to it carries only its number.
    BinaryStream out;
    out.writeObject(peer);
    out.writeObject(source);

    BinaryStream in;
    // The input stream gets a byte-for-byte copy of what was written, so both passes read exactly
    // the same data.
    in._stream.write(out._stream.data(), out._stream.size());
    Holder target;
    Part peerCopy;
    // The first pass reads the peer record and then the holder record, and the position after each
    // one is kept for comparison with the second pass.
    in._firstPass = true;
    ASSERT_TRUE(in.read(peerCopy));
    size_t afterPeer = in.getPosition();
    ASSERT_TRUE(in.read(target));
    // First pass: the member is read directly, accessor values are not delivered yet.
    EXPECT_EQ(target._direct, 7);
    // During the first pass nothing reaches an accessor: _viaAccessors keeps its zero, _part keeps
    // an empty label, and the setter log stays empty.
    EXPECT_EQ(target._viaAccessors, 0);
    EXPECT_EQ(target._part._label, MvlString(""));
    EXPECT_TRUE(target._calls.empty());
    size_t afterHolder = in.getPosition();

    // The second pass rereads from the start, and it must consume the same number of bytes for
    // each record as the first pass did.
    in._firstPass = false;
    in._stream.seekg(0);
    ASSERT_TRUE(in.read(peerCopy));
    EXPECT_EQ(in.getPosition(), afterPeer);
    ASSERT_TRUE(in.read(target));
    EXPECT_EQ(in.getPosition(), afterHolder);
    // The flag is set back to true, the state the first pass used.
    in._firstPass = true;

    // The plain member is written in both passes and still holds 7.
    EXPECT_EQ(target._direct, 7);
    EXPECT_EQ(target._viaAccessors, 9);
    EXPECT_TRUE(target._part == source._part);
    EXPECT_EQ(target._limits[0].z, -3.0f);
    EXPECT_EQ(target._limits[1].x, 1.0f);
    // The peer pointer is resolved to peerCopy, the object that was read from the peer's record.
    EXPECT_EQ(target._peer, &peerCopy);
    // Each accessor-based setter runs exactly once, in the order of Holder's attribute table.
    const std::vector<const char*> expected = {"setViaAccessors", "setPart", "setLimit0",
                                               "setLimit1", "setPeer"};
    ASSERT_EQ(target._calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_STREQ(target._calls[i], expected[i]);
}

TEST_F(AttributeTest, RemovalPassTakesTheDescriptorsOffAgain)
{
    // SetUp has already registered Holder once, so this second registration adds a second set of
    // six descriptors, giving twelve.
    RTTI* holder = Holder::createClassRTTI(true);
    EXPECT_EQ(holder->_attributes.size(), 12u);
    // While Holder is registered, the composed "const mvl::Part&" record has an identifier that is
    // not null.
    EXPECT_NE(RTTI::getTypeID("const mvl::Part&"), mvl::Uuid());
    Holder::destroyClassRTTI(true);
    // A single removal takes off only one set of six; TearDown's removal releases the rest.
    EXPECT_EQ(holder->_attributes.size(), 6u);
}

TEST_F(AttributeTest, MissingAccessorEndsTheProcessWithTheDescriptorNames)
{
    // The descriptor is built with a spaced name, and the exit message shows the normalised
    // "bareValue" together with the value type and the owner's name.
    BareAttribute bare("bare value", Holder::getClassRTTI());
    Holder object;
    // The process is expected to stop with SIGTRAP, and the message names the method that was
    // called, the descriptor, its value type and the owner type.
    EXPECT_EXIT(bare.getValue(object), testing::KilledBySignal(SIGTRAP),
                "getValue\n\nMorvel exit:\nNot implemented in AbstractAttributeT derived class, "
                "for the attribute bareValue of type int from an object of type Holder");
    EXPECT_EXIT(bare.setValue(object, 1), testing::KilledBySignal(SIGTRAP), "setValue");
    // The descriptor object itself has no RTTI record.
    EXPECT_EQ(bare.getRTTI(), nullptr);
}

// The streams hand a base's attributes the address of the whole object: a reflected base that
// does not start the object would be read and written at the wrong place.
TEST_F(AttributeTest, AReflectedBaseMustStartTheObject)
{
    // With Part as the first base, registration succeeds and the flattened list holds just Part's
    // two attributes.
    ASSERT_NE(FirstPart::createClassRTTI(true), nullptr);
    EXPECT_EQ(FirstPart::getClassRTTI()->getAttributesCount(), 2u);
    FirstPart::destroyClassRTTI(true);
    // Both calls sit inside the lambda so that EXPECT_EXIT runs them in a child process; the
    // destroy call is reached only if registration returns.
    auto registerLatePart = []
    {
        LatePart::createClassRTTI(true);
        LatePart::destroyClassRTTI(true);
    };
    EXPECT_EXIT(registerLatePart(), testing::KilledBySignal(SIGTRAP),
                "the reflected base mvl::Part of mvl::LatePart does not start the object");
}

} // namespace
