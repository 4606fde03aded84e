// libFuzzer target: arbitrary bytes read as a small reflected object graph. Every input must end
// in a successful read or a rejection, without crash, hang or leak.
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace fuzz
{

using namespace mvl;

struct Item
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _name;
    int _value = 0;
    Item* _next = nullptr; // not owning: the graph deletes what a read made
    Array<int> _ids;
};
MVL_DEFINE_RTTI(Item, "fuzz::Item", "f0220000-0000-4000-8000-000000000001", &Item::addAttributes)
void Item::addAttributes()
{
    // clang-format off
    AttributeTable<Item>()
        .member("name",  &Item::_name)
        .member("value", &Item::_value)
        .member("next",  &Item::_next)
        .member("ids",   &Item::_ids);
    // clang-format on
}

/// The members of both roots below.
struct Graph
{
    Item* _first = nullptr;
    Array<Item> _items;
    Array<Item*> _refs;
    MvlMap<MvlString, Array<Item*>> _groups;
    PODArray<float> _values;
    Vector3* _pivot = nullptr;
    Item _main;
    int _count = 0;
    Array<Item*> _owned; // owned: deleted here one by one, so a second owner shows

    const Item& getMain() const { return _main; }
    void setMain(const Item& item) { _main = item; }
    int getCount() const { return _count; }
    void setCount(int count) { _count = count; }

    ~Graph()
    {
        // Each object the read made once, wherever the graph refers to it.
        std::set<Item*> made;
        std::vector<Item*> todo;
        auto visit = [&](Item* item)
        {
            bool inArray =
                _items.size() != 0 && item >= _items.data() && item < _items.data() + _items.size();
            if (item != nullptr && item != &_main && !inArray && made.insert(item).second)
                todo.push_back(item);
        };
        visit(_first);
        visit(_main._next);
        for (Item* item : _owned)
            if (item != nullptr)
                visit(item->_next);
        for (Item* item : _refs)
            visit(item);
        for (auto entry = _groups.begin(); entry != _groups.end(); ++entry)
            for (Item* item : entry->value())
                visit(item);
        for (Item& item : _items)
            visit(item._next);
        while (!todo.empty())
        {
            Item* item = todo.back();
            todo.pop_back();
            visit(item->_next);
        }
        for (Item* item : _owned)
            made.erase(item);
        for (Item* item : made)
            delete item;
        for (Item* item : _owned)
            delete item;
        delete _pivot;
    }
};

/// Two members behind accessors: reads take both passes.
struct Root : Graph
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
};
MVL_DEFINE_RTTI(Root, "fuzz::Root", "f0220000-0000-4000-8000-000000000002", &Root::addAttributes)
void Root::addAttributes()
{
    // clang-format off
    AttributeTable<Root>()
        .member   ("first",  &Root::_first)
        .member   ("items",  &Root::_items)
        .member   ("refs",   &Root::_refs)
        .member   ("groups", &Root::_groups)
        .member   ("values", &Root::_values)
        .member   ("pivot",  &Root::_pivot)
        .accessors("main",   &Root::getMain,  &Root::setMain)
        .accessors("count",  &Root::getCount, &Root::setCount)
        .owned    ("owned",  &Root::_owned);
    // clang-format on
}

/// The same attributes, all plain members: reads store the pointers the first pass noted.
struct PlainRoot : Graph
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
};
MVL_DEFINE_RTTI(PlainRoot, "fuzz::PlainRoot", "f0220000-0000-4000-8000-000000000003",
                &PlainRoot::addAttributes)
void PlainRoot::addAttributes()
{
    // clang-format off
    AttributeTable<PlainRoot>()
        .member("first",  &PlainRoot::_first)
        .member("items",  &PlainRoot::_items)
        .member("refs",   &PlainRoot::_refs)
        .member("groups", &PlainRoot::_groups)
        .member("values", &PlainRoot::_values)
        .member("pivot",  &PlainRoot::_pivot)
        .member("main",   &PlainRoot::_main)
        .member("count",  &PlainRoot::_count)
        .owned ("owned",  &PlainRoot::_owned);
    // clang-format on
}

// Seeds: a few graphs with shared objects, cycles and every member filled.
void writeSeeds(const char* directory)
{
    for (int variant = 0; variant < 4; ++variant)
    {
        Item loose[3];
        Root root;
        root._items.resize(static_cast<size_t>(variant) + 1);
        for (size_t i = 0; i < root._items.size(); ++i)
        {
            root._items[i]._name = MvlString("item") + static_cast<unsigned int>(i);
            root._items[i]._ids.push_back(static_cast<int>(i));
        }
        loose[0]._name = "loose";
        loose[0]._next = &loose[1];
        loose[1]._next = variant % 2 ? &loose[0] : &root._items[0];
        root._first = variant > 1 ? &root._items[variant - 1] : &loose[0];
        root._refs.push_back(&loose[1]);
        root._refs.push_back(nullptr);
        root._refs.push_back(&loose[2]);
        root._groups[MvlString("g")].push_back(&loose[2]);
        root._values.push_back(0.5f * variant);
        Vector3 pivot(1, 2, 3);
        root._pivot = variant == 3 ? nullptr : &pivot;
        root._main._name = "main";
        root._main._next = &loose[0];
        root._count = variant;
        // Owned items, pointed to from elsewhere too (but owned once).
        Item* owned = new Item();
        owned->_name = "owned";
        owned->_next = &loose[2];
        root._owned.push_back(owned);
        root._owned.push_back(nullptr);
        if (variant % 2 == 0)
            root._refs.push_back(owned);

        BinaryStream stream;
        stream.writeObject(root);
        std::string path = std::string(directory) + "/seed" + std::to_string(variant);
        stream.exportTo(path.c_str());
        root._pivot = nullptr;
        root._first = nullptr;
        root._refs.clear();
        owned->_next = nullptr;
        root._groups.clear();
        root._main._next = nullptr;
        for (Item& item : root._items)
            item._next = nullptr;
    }
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    fuzz::Item::createClassRTTI(true);
    fuzz::Root::createClassRTTI(true);
    fuzz::PlainRoot::createClassRTTI(true);
    // Seeds are made by running the target once with this variable naming a directory.
    if (const char* directory = getenv("MVL_FUZZ_WRITE_SEEDS"))
    {
        fuzz::writeSeeds(directory);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* bytes = data != nullptr ? data : reinterpret_cast<const uint8_t*>("");
    {
        mvl::BinaryStream stream;
        stream.importFrom(bytes, size);
        fuzz::Root root;
        stream.readObject(root);
    }
    mvl::BinaryStream stream;
    stream.importFrom(bytes, size);
    fuzz::PlainRoot root;
    stream.readObject(root);
    return 0;
}
