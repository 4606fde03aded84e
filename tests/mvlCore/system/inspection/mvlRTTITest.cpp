// Type registry: built-in and composed records, the registration protocol of reflected classes,
// reference counts and the removal pass, attribute lookup and the name arena.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using mvl::RTTI;
using mvl::RTTIAccessor;
using mvl::Uuid;

// A base with two attributes and a derived class with three more.
struct Shape
{
    // Shape has no base, and its two attributes come first in the flattened list of every derived
    // class.
    MVL_DECLARE_RTTI()
    static void addAttributes();
    virtual ~Shape() = default;
    int _sides = 0;
    float _area = 0.0f;
};
MVL_DEFINE_RTTI(Shape, "mvl::Shape", "5a1e0001-0000-4000-8000-000000000001", &Shape::addAttributes)
void Shape::addAttributes()
{
    mvl::AttributeTable<Shape>().member("sides", &Shape::_sides).member("area", &Shape::_area);
}

struct Tile : Shape
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    mvl::MvlString _label;
    mvl::Array<int> _corners;
    // A member of type Tile* gives rise to a "Tile*" record, which holds references to Tile's
    // record.
    Tile* _next = nullptr;
};
MVL_DEFINE_RTTI(Tile, "Tile", "5a1e0001-0000-4000-8000-000000000002", &Tile::addAttributes)
void Tile::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<Tile>()
        .base<Shape>()
        .member("left label", &Tile::_label)
        .member("corners",    &Tile::_corners)
        .member("next",       &Tile::_next);
    // clang-format on
}

// A third level, below Tile.
struct RoundTile : Tile
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    float _radius = 0.0f;
};
MVL_DEFINE_RTTI(RoundTile, "RoundTile", "5a1e0001-0000-4000-8000-000000000003",
                &RoundTile::addAttributes)
void RoundTile::addAttributes()
{
    mvl::AttributeTable<RoundTile>().base<Tile>().member("corner radius", &RoundTile::_radius);
}

// The fixture registers no classes, so each test creates and releases its own records between
// initCore and finishCore.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
    }
    void TearDown() override { mvl::finishCore(); }
};

// Converting to std::string lets EXPECT_EQ compare the text form with a string literal by value.
std::string idText(const Uuid& id)
{
    return id.getString().c_str();
}

TEST_F(RegistryTest, BuiltinTypesHaveTheirNamesAndIdentifiers)
{
    struct Row
    {
        RTTI* record;
        const char* name;
        const char* id;
    };
    // clang-format off
    const Row rows[] = {
        {RTTIAccessor<bool>::getClassRTTI(),           "bool",                "fac19457-d459-4f19-8218-65943a7de958"},
        {RTTIAccessor<unsigned long>::getClassRTTI(),  "uint64_t",            "74bbcf67-6888-4e15-9898-a36971adcf04"},
        {RTTIAccessor<mvl::MvlString>::getClassRTTI(), "string",              "1ae93ddd-1a38-47f1-9aff-af713284b685"},
        {RTTIAccessor<Uuid>::getClassRTTI(),           "mvl::Uuid",           "e94c88f5-c2a3-4e70-9526-61184b9dd4b1"},
        {RTTIAccessor<mvl::Vector2>::getClassRTTI(),   "mvl::Vector2",        "bea86cb0-bd86-c807-fbaf-5e838ef2cf80"},
        {RTTIAccessor<mvl::Vector3>::getClassRTTI(),   "mvl::Vector3",        "bea86cb1-bd86-c807-fbaf-5e838ef2cf80"},
        {RTTIAccessor<mvl::Vector4>::getClassRTTI(),   "mvl::Vector4",        "bea86cb2-bd86-c807-fbaf-5e838ef2cf80"},
        {RTTIAccessor<mvl::Quaternion>::getClassRTTI(), "mvl::Quaternion",    "721bb6ae-2aba-c4a2-89f7-8e41cac0a332"},
        {RTTIAccessor<mvl::RotationMatrix>::getClassRTTI(), "mvl::RotationMatrix", "2b91302c-af87-c33e-956f-f04d5acc65d4"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.record, nullptr);
        EXPECT_STREQ(row.record->_typeName, row.name);
        // Built-in identifiers are fixed values, and the name lookup must return the same
        // identifier as the record holds.
        EXPECT_EQ(idText(row.record->_typeID), row.id);
        EXPECT_EQ(RTTI::getTypeID(row.name), row.record->_typeID);
        // Built-in records have no creator, so createInstance returns null for them.
        EXPECT_EQ(RTTI::createInstance(row.record->_typeID), nullptr); // no creator
    }
}

TEST_F(RegistryTest, ComposedTypesAreNamedAndIdentifiedFromTheirParts)
{
    struct Row
    {
        // Each row carries its own create and destroy functions, so one loop can run the
        // reference-count lifecycle for every composed type.
        RTTI* (*create)();
        void (*destroy)();
        const char* name;
        const char* id; // null: not checked
    };
    // clang-format off
    const Row rows[] = {
        {RTTIAccessor<mvl::Array<int>>::createClassRTTI,    RTTIAccessor<mvl::Array<int>>::destroyClassRTTI,    "Array<int>",    "c746cbe6-d35e-cc1d-cbcd-8b1e47f41e20"},
        // PODArray<int> is registered by the library's classes (its identifier is pinned in
        // reflectedTypes.txt); a type no library class uses shows the lifecycle.
        {RTTIAccessor<mvl::PODArray<short>>::createClassRTTI, RTTIAccessor<mvl::PODArray<short>>::destroyClassRTTI, "PODArray<short>", nullptr},
        {RTTIAccessor<int*>::createClassRTTI,               RTTIAccessor<int*>::destroyClassRTTI,               "int*",          nullptr},
        {RTTIAccessor<const int*>::createClassRTTI,         RTTIAccessor<const int*>::destroyClassRTTI,         "const int*",    nullptr},
        {RTTIAccessor<const mvl::Vector4&>::createClassRTTI, RTTIAccessor<const mvl::Vector4&>::destroyClassRTTI, "const mvl::Vector4&", nullptr},
        {RTTIAccessor<mvl::MvlMap<mvl::MvlString, int>>::createClassRTTI, RTTIAccessor<mvl::MvlMap<mvl::MvlString, int>>::destroyClassRTTI, "MvlMap<string,int>*", nullptr},
        {RTTIAccessor<std::pair<mvl::MvlString, float>>::createClassRTTI, RTTIAccessor<std::pair<mvl::MvlString, float>>::destroyClassRTTI, "pair<string,float>*", nullptr},
        {RTTIAccessor<mvl::Array<mvl::Array<unsigned char>>>::createClassRTTI, RTTIAccessor<mvl::Array<mvl::Array<unsigned char>>>::destroyClassRTTI, "Array<Array<unsigned char>>", nullptr},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RTTI* record = row.create();
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->_typeName, row.name);
        if (row.id != nullptr)
        {
            EXPECT_EQ(idText(record->_typeID), row.id);
        }
        // The library's own classes may hold references to the record already.
        const int held = record->_refCount - 1;
        // A second create returns the same record and adds one reference, giving held plus two.
        EXPECT_EQ(row.create(), record);
        EXPECT_EQ(record->_refCount, held + 2);
        Uuid id = record->_typeID;
        // After one release the record is still registered under its identifier.
        row.destroy();
        EXPECT_EQ(RTTI::getRTTI(id), record);
        row.destroy();
        // With held at 0 the counts go 1, 2, 1 and then the record is removed, so neither the
        // identifier nor the name finds it; otherwise the count drops back to held.
        if (held == 0)
        {
            EXPECT_EQ(RTTI::getRTTI(id), nullptr);
            EXPECT_TRUE(RTTI::getTypeID(row.name).isNull());
        }
        else
        {
            EXPECT_EQ(record->_refCount, held);
        }
    }
    // Nested parts are released with the outer record.
    EXPECT_EQ(RTTIAccessor<mvl::Array<unsigned char>>::getClassRTTI(), nullptr);
}

TEST_F(RegistryTest, ContainerRecordsCreateInstancesAndPointerRecordsDeriveFromTheirPart)
{
    RTTI* array = RTTIAccessor<mvl::Array<int>>::createClassRTTI();
    // Container records have a creator: createInstance builds an empty Array, and the same
    // creator's destroy frees it.
    auto* instance = static_cast<mvl::Array<int>*>(RTTI::createInstance(array->_typeID));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->size(), 0u);
    RTTI::getCreator(array->_typeID)->destroy(instance);

    RTTI* pointer = RTTIAccessor<int*>::createClassRTTI();
    RTTI* intRecord = RTTIAccessor<int>::getClassRTTI();
    // A pointer record has exactly one base, the record of its pointee, so the derivation holds in
    // one direction only.
    ASSERT_EQ(pointer->_baseClasses.size(), 1u);
    EXPECT_EQ(pointer->_baseClasses[0], intRecord);
    EXPECT_TRUE(pointer->isDerivedFrom(*intRecord));
    EXPECT_FALSE(intRecord->isDerivedFrom(*pointer));
    // Pointer records have no creator, so no instance is made.
    EXPECT_EQ(RTTI::createInstance(pointer->_typeID), nullptr);
    // The records are released in the reverse order of creation.
    RTTIAccessor<int*>::destroyClassRTTI();
    RTTIAccessor<mvl::Array<int>>::destroyClassRTTI();
}

TEST_F(RegistryTest, RegistrationCountsReferencesAndRemovalTakesOneDescriptorPerName)
{
    // The library's own classes may hold references to Array<int> already.
    auto arrayOfIntReferences = []
    {
        const RTTI* record = RTTIAccessor<mvl::Array<int>>::getClassRTTI();
        return record != nullptr ? record->_refCount : 0;
    };
    // The count held before the test is recorded so that the end of the test can check that Tile's
    // release gives back exactly what it took.
    const int arrayOfIntHeld = arrayOfIntReferences();
    // A base registered only through addBaseClass has no attributes: register it first.
    RTTI* shape = Shape::createClassRTTI(true);
    RTTI* tile = Tile::createClassRTTI(true);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(Tile::_rtti, tile);
    // Registering again returns the same record and repeats base<Shape>() and the three members.
    EXPECT_EQ(Tile::createClassRTTI(true), tile);
    // "left label", "corners", "next" twice each; Shape's two attributes come first.
    ASSERT_EQ(tile->_attributes.size(), 6u);
    // Shape is listed twice among the bases, so the flattened count is 2 + 2 + 6 = 10.
    EXPECT_EQ(tile->getAttributesCount(), 10u);
    EXPECT_EQ(tile->_baseClasses.size(), 2u);
    // Two registrations, plus the "Tile*" record's part and base references.
    EXPECT_EQ(tile->_refCount, 4);
    const mvl::AbstractAttribute* firstLabel = tile->_attributes[0];
    // Index 3 is the first descriptor of the second registration, which is "left label" again.
    const mvl::AbstractAttribute* secondLabel = tile->_attributes[3];

    Tile::destroyClassRTTI(true);
    EXPECT_EQ(Tile::_rtti, tile);
    // Removal takes off one descriptor per name, the earliest of each, so the second
    // registration's three remain.
    ASSERT_EQ(tile->_attributes.size(), 3u);
    EXPECT_EQ(tile->_attributes[0], secondLabel);
    EXPECT_NE(tile->_attributes[0], firstLabel);
    // One registration is gone, leaving the other one plus the two references held through
    // "Tile*".
    EXPECT_EQ(tile->_refCount, 3);
    ASSERT_NE(RTTIAccessor<Tile*>::getClassRTTI(), nullptr);

    // The last release removes the record, clears Tile::_rtti, removes "Tile*", and returns the
    // references Tile took on Array<int>.
    Tile::destroyClassRTTI(true);
    EXPECT_EQ(Tile::_rtti, nullptr);
    EXPECT_EQ(RTTI::getRTTI(Uuid("5a1e0001-0000-4000-8000-000000000002")), nullptr);
    EXPECT_EQ(RTTI::getTypeID("Tile*"), Uuid());
    EXPECT_EQ(arrayOfIntReferences(), arrayOfIntHeld);
    // Tile's base references are released; the base's own registration remains.
    EXPECT_EQ(shape->_refCount, 1);
    Shape::destroyClassRTTI(true);
    EXPECT_EQ(Shape::_rtti, nullptr);
}

TEST_F(RegistryTest, FlattenedAttributesPutBasesFirst)
{
    RTTI* shape = Shape::createClassRTTI(true);
    RTTI* tile = Tile::createClassRTTI(true);
    // Flattened counts: Shape has 2, Tile has 2 from Shape plus its own 3.
    EXPECT_EQ(shape->getAttributesCount(), 2u);
    EXPECT_EQ(tile->getAttributesCount(), 5u);
    EXPECT_EQ(tile->getAttribute(0u), shape->_attributes[0]);
    EXPECT_EQ(tile->getAttribute(1u), shape->_attributes[1]);
    EXPECT_EQ(tile->getAttribute(2u), tile->_attributes[0]);
    EXPECT_EQ(tile->getAttribute(4u), tile->_attributes[2]);
    // Index 5 is one past the end, and an index out of range gives null.
    EXPECT_EQ(tile->getAttribute(5u), nullptr);
    // hasAttribute looks through the flattened list, so a base's descriptor counts for the derived
    // class but not the other way round.
    EXPECT_TRUE(tile->hasAttribute(*shape->_attributes[1]));
    EXPECT_FALSE(shape->hasAttribute(*tile->_attributes[0]));
    EXPECT_TRUE(tile->isDerivedFrom(*shape));
    EXPECT_FALSE(shape->isDerivedFrom(*tile));

    // Names are stored normalised and queries are normalised the same way.
    EXPECT_STREQ(tile->_attributes[0]->getName(), "leftLabel");
    EXPECT_EQ(tile->getAttribute("left label"), tile->_attributes[0]);
    EXPECT_EQ(tile->getAttribute("leftLabel"), tile->_attributes[0]);
    EXPECT_EQ(tile->getAttribute("area"), shape->_attributes[1]);
    EXPECT_EQ(tile->getAttribute("missing"), nullptr);
    // A 5000-character query matches nothing and returns null.
    EXPECT_EQ(tile->getAttribute(std::string(5000, 'a').c_str()), nullptr);

    // Shape, Tile and "Tile*" (pointer records derive from their pointee), in identifier order.
    mvl::PODArray<const RTTI*> derived = RTTI::getRTTIs(shape->_typeID);
    ASSERT_EQ(derived.size(), 3u);
    for (size_t i = 1; i < derived.size(); ++i)
        EXPECT_TRUE(derived[i - 1]->_typeID < derived[i]->_typeID);
    EXPECT_TRUE(derived[0] == tile || derived[1] == tile || derived[2] == tile);
    // An identifier that is not registered gives an empty result.
    EXPECT_TRUE(RTTI::getRTTIs(Uuid("5a1e0001-0000-4000-8000-0000000000ff")).empty());
    Tile::destroyClassRTTI(true);
    Shape::destroyClassRTTI(true);
}

TEST_F(RegistryTest, LookupsReachEveryLevelOfTheHierarchy)
{
    RTTI* shape = Shape::createClassRTTI(true);
    RTTI* tile = Tile::createClassRTTI(true);
    RTTI* round = RoundTile::createClassRTTI(true);
    const mvl::AbstractAttribute* const inOrder[] = {shape->_attributes[0], shape->_attributes[1],
                                                     tile->_attributes[0],  tile->_attributes[1],
                                                     tile->_attributes[2],  round->_attributes[0]};
    // Six attributes come from three levels: 2 from Shape, 3 from Tile and 1 from RoundTile.
    ASSERT_EQ(round->getAttributesCount(), 6u);
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(round->getAttribute(i), inOrder[i]) << "index " << i;
    EXPECT_EQ(round->getAttribute(6u), nullptr);
    // The largest unsigned index is out of range like any other and gives null.
    EXPECT_EQ(round->getAttribute(~0u), nullptr);

    // A query is normalised as stored names are, whichever level holds the attribute.
    EXPECT_EQ(round->getAttribute("corner radius"), round->_attributes[0]);
    EXPECT_EQ(round->getAttribute("left label"), tile->_attributes[0]);
    EXPECT_EQ(round->getAttribute("sides"), shape->_attributes[0]);
    // An underscore is not removed by normalisation, so "left_label" matches nothing.
    EXPECT_EQ(round->getAttribute("left_label"), nullptr);
    // Lookups reach bases only, never derived classes, so Tile cannot find RoundTile's attribute.
    EXPECT_EQ(tile->getAttribute("corner radius"), nullptr);
    RoundTile::destroyClassRTTI(true);
    Tile::destroyClassRTTI(true);
    Shape::destroyClassRTTI(true);
}

TEST_F(RegistryTest, LookupsOfUnknownTypes)
{
    EXPECT_TRUE(RTTI::getTypeID("no such type").isNull());
    EXPECT_EQ(RTTI::getRTTI(Uuid("5a1e0001-0000-4000-8000-0000000000ff")), nullptr);
    EXPECT_EQ(RTTI::getTypeName(Uuid("5a1e0001-0000-4000-8000-0000000000ff")), nullptr);
    EXPECT_EQ(RTTI::createInstance(Uuid("5a1e0001-0000-4000-8000-0000000000ff")), nullptr);
    EXPECT_EQ(RTTI::checkBeforeCreate(Uuid("5a1e0001-0000-4000-8000-0000000000ff"), "x"), nullptr);
    // No test registration is active here, so Tile has no record.
    EXPECT_EQ(Tile::getClassRTTI(), nullptr);
}

TEST_F(RegistryTest, CheckBeforeCreateFindsTheRecordOrStopsOnAnotherName)
{
    RTTI* shape = Shape::createClassRTTI(true);
    EXPECT_EQ(RTTI::checkBeforeCreate(shape->_typeID, "mvl::Shape"), shape);
    // The same identifier offered with a different name stops the process, and the message gives
    // both names.
    EXPECT_EXIT(RTTI::checkBeforeCreate(shape->_typeID, "mvl::Other"),
                testing::KilledBySignal(SIGTRAP),
                "Type ID 5a1e0001-0000-4000-8000-000000000001 trying to register with the "
                "TypeName : mvl::Other is already registered with a different TypeName : "
                "mvl::Shape");
    // Reflected classes get a creator, so an instance can be made and then freed through that
    // creator.
    void* made = RTTI::createInstance(shape->_typeID);
    ASSERT_NE(made, nullptr);
    RTTI::getCreator(shape->_typeID)->destroy(made);
    Shape::destroyClassRTTI(true);
}

TEST_F(RegistryTest, FullNameArenaGrowsAndKeepsEarlierNames)
{
    // The pointer returned for an earlier name must stay valid after the arena grows.
    const char* first = mvl::RTTIConcat("first");
    std::string piece(1000, 'n');
    const char* last = nullptr;
    testing::internal::CaptureStderr();
    // About 1003 bytes per call over 600 calls fills the 256 kB arena more than twice.
    for (int i = 0; i < 600; ++i) // 600 kB: past the 256 kB static arena, twice
        last = mvl::RTTIConcat("a", piece.c_str(), "b");
    std::string report = testing::internal::GetCapturedStderr();
    // Running past the static arena writes a report to stderr but does not stop the process.
    EXPECT_NE(report.find("RTTIConcatBufferIndex < RTTI_STRING_CONCAT_LENGTH"), std::string::npos);
    EXPECT_STREQ(first, "first");
    // The first argument comes first, followed by the remaining arguments in angle brackets,
    // separated by commas.
    EXPECT_EQ(std::string(last), "a<" + piece + ",b>");
    EXPECT_STREQ(mvl::RTTIConcat("x", "y", "z", "w", "v"), "x<y,z,w,v>");
    // An MvlString argument is accepted alongside C strings.
    EXPECT_STREQ(mvl::RTTIConcat("x", "y", mvl::MvlString("s")), "x<y,s>");
    // Registration still works with names in the extension.
    RTTI* shape = Shape::createClassRTTI(true);
    EXPECT_STREQ(shape->_typeName, "mvl::Shape");
    Shape::destroyClassRTTI(true);
}

TEST(RegistryLifecycleTest, RecordsDoNotSurviveFinishCore)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    // The record is left registered on purpose, to show that finishCore clears it.
    RTTI* shape = Shape::createClassRTTI(true); // never released by the test
    ASSERT_NE(shape, nullptr);
    mvl::finishCore();
    EXPECT_EQ(Shape::_rtti, nullptr);
    // After initCore runs again nothing is registered, and the class can be registered and
    // released anew.
    mvl::initCore();
    EXPECT_EQ(Shape::getClassRTTI(), nullptr);
    EXPECT_NE(Shape::createClassRTTI(true), nullptr);
    Shape::destroyClassRTTI(true);
    mvl::finishCore();
}

} // namespace
