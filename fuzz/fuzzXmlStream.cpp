// Fuzzes the XML stream: arbitrary bytes parsed as XML and unpacked into a small reflected graph
// must give a graph or a rejection, never a crash, hang or leak, and the pointers of a graph read
// must reach live objects. The graph's classes count their instances (or their heap instances),
// so that objects a document leaves without an owner are freed here, not reported as leaks of
// the stream.
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdint>
#include <set>
#include <utility>

namespace
{

using mvl::Array;
using mvl::MvlMap;
using mvl::MvlString;
using mvl::PODArray;
using mvl::Vector3;

std::set<void*>& liveNodes()
{
    static std::set<void*> nodes;
    return nodes;
}

std::set<Vector3*>& anchors()
{
    static std::set<Vector3*> values;
    return values;
}

// Every math value the stream hands to a setter, freed after the input.
Vector3* keepAnchor(Vector3* anchor)
{
    if (anchor != nullptr)
        anchors().insert(anchor);
    return anchor;
}

// The objects of a class made on the heap (by the stream, for pointers), freed after each input.
template <typename T> struct HeapCounted
{
    static std::set<void*>& heap()
    {
        static std::set<void*> objects;
        return objects;
    }
    static void* operator new(size_t size)
    {
        void* object = ::operator new(size);
        heap().insert(object);
        return object;
    }
    static void operator delete(void* object)
    {
        heap().erase(object);
        ::operator delete(object);
    }
    // Containers construct their elements in place: those are not heap objects.
    static void* operator new(size_t, void* place) { return place; }
    static void freeAll()
    {
        std::set<void*> objects = heap();
        for (void* object : objects)
            delete static_cast<T*>(object);
    }
};

struct FuzzLeaf : HeapCounted<FuzzLeaf>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    int _id = 0;
    Vector3 _offset;
    MvlString _label;
};
MVL_DEFINE_RTTI(FuzzLeaf, "mvl::FuzzLeaf", "f022a001-0000-4000-8000-000000000001",
                &FuzzLeaf::addAttributes)
void FuzzLeaf::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<FuzzLeaf>()
        .member("id",     &FuzzLeaf::_id)
        .member("offset", &FuzzLeaf::_offset)
        .member("label",  &FuzzLeaf::_label);
    // clang-format on
}

// A box of leaves: boxes are held by value in an array and pointed to (as are their leaves), so
// that a pointer can carry an object's content before the object itself is read by value. A box
// owns its spare leaf and deletes it: a document giving that leaf a second owner, or making it an
// object held by value, would have it deleted twice.
struct FuzzBox : HeapCounted<FuzzBox>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    FuzzBox() = default;
    FuzzBox(const FuzzBox& other) : _items(other._items) {} // a copy owns nothing
    FuzzBox& operator=(const FuzzBox& other)
    {
        _items = other._items;
        return *this;
    }
    ~FuzzBox() { delete _spare; }
    Array<FuzzLeaf> _items;
    FuzzLeaf* _spare = nullptr;
};
MVL_DEFINE_RTTI(FuzzBox, "mvl::FuzzBox", "f022a001-0000-4000-8000-000000000004",
                &FuzzBox::addAttributes)
void FuzzBox::addAttributes()
{
    mvl::AttributeTable<FuzzBox>()
        .member("items", &FuzzBox::_items)
        .owned("spare", &FuzzBox::_spare);
}

struct FuzzNode
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    FuzzNode() { liveNodes().insert(this); }
    FuzzNode(const FuzzNode&) = delete;
    ~FuzzNode() { liveNodes().erase(this); }

    MvlString _name;
    int _value = 0;
    unsigned int _count = 0;
    float _weight = 0.0f;
    bool _flag = false;
    mvl::Quaternion _orientation;
    FuzzNode* _next = nullptr;
    const FuzzNode* _other = nullptr;
    Array<FuzzNode*> _children;
    PODArray<int> _ints;
    PODArray<float> _floats;
    PODArray<bool> _bools;
    Array<MvlString> _labels;
    Array<mvl::Vector2> _uvs;
    Array<FuzzLeaf> _leaves;
    MvlMap<MvlString, Array<FuzzNode*>> _groups;
    Array<std::pair<MvlString, PODArray<float>>> _curves;
    Vector3* _anchor = nullptr;
    int _level = 0;
    Vector3 _pivot;
    FuzzLeaf _main;
    Array<FuzzNode*> _friends;

    int getLevel() const { return _level; }
    void setLevel(int level) { _level = level; }
    const Vector3& getPivot() const { return _pivot; }
    void setPivot(const Vector3& pivot) { _pivot = pivot; }
    const FuzzLeaf& getMain() const { return _main; }
    void setMain(const FuzzLeaf& main) { _main = main; }
    const Array<FuzzNode*>& getFriends() const { return _friends; }
    void setFriends(const Array<FuzzNode*>& friends) { _friends = friends; }
    Vector3* getAnchor() const { return _anchor; }
    void setAnchor(Vector3* anchor) { _anchor = keepAnchor(anchor); }
};
MVL_DEFINE_RTTI(FuzzNode, "mvl::FuzzNode", "f022a001-0000-4000-8000-000000000002",
                &FuzzNode::addAttributes)
void FuzzNode::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<FuzzNode>()
        .member   ("name",        &FuzzNode::_name)
        .member   ("value",       &FuzzNode::_value)
        .member   ("count",       &FuzzNode::_count)
        .member   ("weight",      &FuzzNode::_weight)
        .member   ("flag",        &FuzzNode::_flag)
        .member   ("orientation", &FuzzNode::_orientation)
        .member   ("next",        &FuzzNode::_next)
        .member   ("other",       &FuzzNode::_other)
        .member   ("children",    &FuzzNode::_children)
        .member   ("ints",        &FuzzNode::_ints)
        .member   ("floats",      &FuzzNode::_floats)
        .member   ("bools",       &FuzzNode::_bools)
        .member   ("labels",      &FuzzNode::_labels)
        .member   ("uvs",         &FuzzNode::_uvs)
        .member   ("leaves",      &FuzzNode::_leaves)
        .member   ("groups",      &FuzzNode::_groups)
        .member   ("curves",      &FuzzNode::_curves)
        .accessors("anchor",      &FuzzNode::getAnchor,  &FuzzNode::setAnchor)
        .accessors("level",       &FuzzNode::getLevel,   &FuzzNode::setLevel)
        .accessors("pivot",       &FuzzNode::getPivot,   &FuzzNode::setPivot)
        .accessors("main",        &FuzzNode::getMain,    &FuzzNode::setMain)
        .accessors("friends",     &FuzzNode::getFriends, &FuzzNode::setFriends);
    // clang-format on
}

// The top-level object. The harness frees every node and anchor after each input, whoever
// holds them.
struct FuzzGraph
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Array<FuzzNode*> _nodes;
    FuzzNode* _root = nullptr;
    Vector3* _anchor = nullptr;
    FuzzLeaf _main;
    FuzzBox* _firstBox = nullptr;
    FuzzLeaf* _pick = nullptr;
    Array<FuzzBox> _boxes;
    Array<FuzzLeaf*> _kept;
    ~FuzzGraph()
    {
        for (FuzzLeaf* leaf : _kept)
            delete leaf;
    }
    const FuzzLeaf& getMain() const { return _main; }
    void setMain(const FuzzLeaf& main) { _main = main; }
    Vector3* getAnchor() const { return _anchor; }
    void setAnchor(Vector3* anchor) { _anchor = keepAnchor(anchor); }
};
MVL_DEFINE_RTTI(FuzzGraph, "mvl::FuzzGraph", "f022a001-0000-4000-8000-000000000003",
                &FuzzGraph::addAttributes)
void FuzzGraph::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<FuzzGraph>()
        .member   ("nodes",  &FuzzGraph::_nodes)
        .member   ("root",   &FuzzGraph::_root)
        .accessors("anchor", &FuzzGraph::getAnchor, &FuzzGraph::setAnchor)
        .accessors("main",   &FuzzGraph::getMain, &FuzzGraph::setMain)
        .member   ("firstBox", &FuzzGraph::_firstBox)
        .member   ("pick",     &FuzzGraph::_pick)
        .member   ("boxes",    &FuzzGraph::_boxes)
        .owned    ("kept",     &FuzzGraph::_kept);
    // clang-format on
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    FuzzLeaf::createClassRTTI(true);
    FuzzBox::createClassRTTI(true);
    FuzzNode::createClassRTTI(true);
    FuzzGraph::createClassRTTI(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        FuzzGraph graph;
        mvl::XMLStream stream;
        mvl::XMLDataFileParser parser;
        if (parser.readFromBuffer(reinterpret_cast<const char*>(data), size, stream._root) &&
            stream.unpack(stream._root, graph))
        {
            // Pointers into objects read by value, or into objects made for pointers, must
            // reach live memory (AddressSanitizer reports the read otherwise).
            volatile size_t items = 0;
            volatile int id = 0;
            if (graph._firstBox != nullptr)
                items = graph._firstBox->_items.size();
            if (graph._pick != nullptr)
                id = graph._pick->_id;
            (void)items;
            (void)id;
        }
    }
    FuzzBox::freeAll();
    FuzzLeaf::freeAll();
    std::set<void*> nodes = liveNodes();
    for (void* node : nodes)
        delete static_cast<FuzzNode*>(node);
    for (Vector3* anchor : anchors())
        delete anchor;
    anchors().clear();
    return 0;
}
