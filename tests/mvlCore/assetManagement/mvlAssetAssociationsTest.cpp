// Entity lists and overrides: the asset-association file as existing tools write it, and what a
// missing or damaged file does.
#include "mvlCore/assetManagement/mvlAssetAssociations.h"

#include "mvlAssetTestSupport.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::AssetAssociations;
using mvl::MvlString;
using mvl::RenderInfo;

// Adds nothing to the base fixture; the tests rely on its writeFile, which writes the text and
// returns the file's path, and on its path, which only builds a path without creating a file.
class AssetAssociationsTest : public mvltest::AssetLibraryTest
{
};

// An association file as the crowd tools write it: the seed and one element per entity.
const char* kAssociationFile = R"(<XMLSerialization>
	<morvelObject pointerID="1" typeName="AssetAssociations">
		<rngSeed value="42"/>
		<entityRenderInfo>
			<element index="0" pointerID="2">
				<entityId value="7"/>
				<characterIdx value="0"/>
				<renderingTypeIdx value="1"/>
			</element>
			<element index="1" pointerID="3">
				<entityId value="8"/>
				<characterIdx value="1"/>
				<renderingTypeIdx value="-1"/>
			</element>
		</entityRenderInfo>
	</morvelObject>
</XMLSerialization>
)";

// Compares the render infos in order as (entityId, characterIdx, renderingTypeIdx) triples. A size
// mismatch stops only this helper, because ASSERT returns from the void function, so the calling
// test still runs its later checks.
void expectEntities(const AssetAssociations& associations, std::vector<std::array<int, 3>> entities)
{
    ASSERT_EQ(associations._entityRenderInfo.size(), entities.size());
    for (size_t i = 0; i < entities.size(); ++i)
    {
        const RenderInfo& info = associations._entityRenderInfo[i];
        // The extra parentheses keep the commas of the braced array from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int, 3>{info._entityId, info._characterIdx, info._renderingTypeIdx}),
                  entities[i])
            << "entity " << i;
    }
}

// The second element's renderingTypeIdx of -1 shows that a negative index is read as it stands.
TEST_F(AssetAssociationsTest, ReadsTheFileOfTheCrowdTools)
{
    AssetAssociations associations;
    ASSERT_TRUE(mvl::loadCAAFile(associations, writeFile("crowd.xml", kAssociationFile).c_str()));
    EXPECT_EQ(associations._rngSeed, 42u);
    expectEntities(associations, {{7, 0, 1}, {8, 1, -1}});
}

TEST_F(AssetAssociationsTest, SavedFilesReadBack)
{
    AssetAssociations associations;
    // 4000000000 does not fit in a signed 32-bit int, so reading it back shows the seed keeps its
    // unsigned range.
    associations._rngSeed = 4000000000u;
    associations._entityRenderInfo.push_back(RenderInfo(0, 2, -1));
    associations._entityRenderInfo.push_back(RenderInfo(-1, 0, 3));
    std::string file = path("saved.xml");
    ASSERT_TRUE(mvl::saveCAAFile(associations, file.c_str()));

    AssetAssociations read;
    ASSERT_TRUE(mvl::loadCAAFile(read, file.c_str()));
    EXPECT_EQ(read._rngSeed, 4000000000u);
    expectEntities(read, {{0, 2, -1}, {-1, 0, 3}});
}

// Each case starts from seed 5 and one entity (1, 2, 3). A failed load must log its message
// exactly once and keep both the seed and the list. A missing file logs "open"; every other case
// logs "read", including an empty file, a cut-off one, another type name and an element without
// fields.
TEST_F(AssetAssociationsTest, FilesThatCannotBeReadLeaveTheAssociationsUnchanged)
{
    struct Case
    {
        const char* name;
        const char* text; // null: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing.xml", nullptr, "Failed to open the asset association file '"},
        {"empty.xml", "", "Failed to read the asset association file '"},
        {"notXml.xml", "rngSeed=3", "Failed to read the asset association file '"},
        {"truncated.xml", "<XMLSerialization><morvelObject typeName=\"AssetAssociations\">",
         "Failed to read the asset association file '"},
        {"otherClass.xml",
         "<XMLSerialization><morvelObject typeName=\"RenderInfo\"><entityId value=\"3\"/>"
         "</morvelObject></XMLSerialization>",
         "Failed to read the asset association file '"},
        {"badString.xml",
         "<XMLSerialization><morvelObject typeName=\"AssetAssociations\"><entityRenderInfo>"
         "<element index=\"5\"/></entityRenderInfo></morvelObject></XMLSerialization>",
         "Failed to read the asset association file '"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A null text writes nothing, so the path names a file that does not exist.
        std::string file = c.text != nullptr ? writeFile(c.name, c.text) : path(c.name);
        AssetAssociations associations;
        associations._rngSeed = 5;
        associations._entityRenderInfo.push_back(RenderInfo(1, 2, 3));
        mvltest::LogRecorder log;
        EXPECT_FALSE(mvl::loadCAAFile(associations, file.c_str()));
        // The logged line is the prefix, then the full path, then a closing quote.
        EXPECT_EQ(log.count(std::string(c.message) + file + "'"), 1u);
        EXPECT_EQ(associations._rngSeed, 5u);
        expectEntities(associations, {{1, 2, 3}});
    }
}

// _sourceEntityIdx is written as 2 but comes back as -1, the value a freshly constructed
// AssetOverride holds, because the stream does not store it.
TEST_F(AssetAssociationsTest, OverrideSourceIndexIsNotStored)
{
    mvl::AssetOverride override;
    override._entityIdx = 4;
    override._sourceEntityIdx = 2;
    override._meshAssets.push_back(9);
    mvl::XMLStream writer;
    writer.pack(writer._root, override);

    mvl::AssetOverride read;
    mvl::XMLStream reader;
    // The reader takes over the writer's tree directly, so only pack and unpack are exercised,
    // with no text in between.
    reader._root = writer._root;
    ASSERT_TRUE(reader.unpack(reader._root, read));
    EXPECT_EQ(read._entityIdx, 4);
    EXPECT_EQ(read._sourceEntityIdx, -1);
    ASSERT_EQ(read._meshAssets.size(), 1u);
    EXPECT_EQ(read._meshAssets[0], 9);
}

} // namespace
