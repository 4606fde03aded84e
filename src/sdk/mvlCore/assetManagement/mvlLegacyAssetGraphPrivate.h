// The objects of an older asset manager's pointer graph, collected through every pointer, so
// that shared objects are deleted once and objects that only a back pointer or an exclusion
// reaches are deleted too.
#pragma once

#include "mvlCore/assetManagement/mvlAssetManagerV0.h"

#include <unordered_set>
#include <vector>

namespace mvl
{
namespace legacyAssets
{

/// A set of objects of the file-version asset classes, closed over every pointer they hold
/// (owning or not, back pointers included).
class Graph
{
public:
    /// Adds an object (null is ignored) and everything it reaches.
    template <typename T> void add(T* object)
    {
        if (object != nullptr)
            visit(kindOf(object), const_cast<void*>(static_cast<const void*>(object)));
        close();
    }
    template <typename T> bool contains(const T* object) const
    {
        return _seen[kindOf(object)].count(object) != 0;
    }
    /// Clears the pointer members of every object of the graph (so that no destructor follows
    /// them), then deletes every object except `keep`.
    void dispose(const void* keep);
    /// The same for the objects of this graph that `survivors` does not hold; the survivors are
    /// left untouched.
    void disposeExcept(const Graph& survivors);

private:
    enum Kind
    {
        ManagerV0,
        ManagerV1,
        ManagerV2,
        ManagerV3,
        AssetsGroup,
        MeshAsset,
        GeometryGroup,
        GeometryAsset,
        ShaderAssetOld,
        ShaderGroup,
        Shader,
        Attribute,
        RenderingTypeOld,
        RenderingTypeNew,
        KindCount
    };
    struct Entry
    {
        Kind kind;
        void* object;
    };

    static Kind kindOf(const AssetManagerV0*) { return ManagerV0; }
    static Kind kindOf(const AssetManagerV1*) { return ManagerV1; }
    static Kind kindOf(const AssetManagerV2*) { return ManagerV2; }
    static Kind kindOf(const AssetManagerV3*) { return ManagerV3; }
    static Kind kindOf(const AssetsGroupV0*) { return AssetsGroup; }
    static Kind kindOf(const MeshAssetV0*) { return MeshAsset; }
    static Kind kindOf(const GeometryGroupV0*) { return GeometryGroup; }
    static Kind kindOf(const GeometryAssetV0*) { return GeometryAsset; }
    static Kind kindOf(const ShaderAssetV0*) { return ShaderAssetOld; }
    static Kind kindOf(const ShaderGroupV0*) { return ShaderGroup; }
    static Kind kindOf(const ShaderAsset*) { return Shader; }
    static Kind kindOf(const ShaderAttribute*) { return Attribute; }
    static Kind kindOf(const RenderingTypeV0*) { return RenderingTypeOld; }
    static Kind kindOf(const RenderingTypeV1*) { return RenderingTypeNew; }

    template <typename T> void push(T* object)
    {
        if (object != nullptr)
            visit(kindOf(object), const_cast<void*>(static_cast<const void*>(object)));
    }
    template <typename T> void pushAll(const Array<T*>& objects)
    {
        for (T* object : objects)
            push(object);
    }
    void visit(Kind kind, void* object);
    void close();
    void expand(const Entry& entry);
    static void detach(const Entry& entry);
    static void destroy(const Entry& entry);

    std::vector<Entry> _objects;
    std::vector<Entry> _pending;
    std::unordered_set<const void*> _seen[KindCount];
};

} // namespace legacyAssets
} // namespace mvl
