// Data items, XML files and the XML stream on a 20 MB document shaped like a large character
// (deep bone hierarchies, many "pointerID"/"index"/"value" attributes), written by XMLStream:
// reading into DataItem trees against rapidxml plus a plain std::string/std::vector tree, plus
// plain code building DataItem's own layout (and pugixml), typed attribute conversions against
// string streams, writing against building and printing a rapidxml document, unpacking into
// objects, and the peak memory of one-shot loads. Variants compared with each other run side by
// side in the same iterations.
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"
#include "mvlPeakMemory.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using mvl::Array;
using mvl::DataItem;
using mvl::MvlString;
using mvl::PODArray;
using mvl::XMLDataFileParser;
using mvl::XMLStream;
using mvlBench::peakGrowthKiB;

// ---- a character-shaped object graph ----

struct BenchBone
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _name;
    mvl::Vector3 _relativePos;
    mvl::Quaternion _localOri;
    BenchBone* _father = nullptr;
    Array<BenchBone*> _children;
    int _specificBoneIndex = 0;
};
MVL_DEFINE_RTTI(BenchBone, "mvl::BenchBone", "be4c0001-0000-4000-8000-000000000001",
                &BenchBone::addAttributes)
void BenchBone::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<BenchBone>()
        .member("name",              &BenchBone::_name)
        .member("relativePos",       &BenchBone::_relativePos)
        .member("localOri",          &BenchBone::_localOri)
        .member("father",            &BenchBone::_father)
        .member("children",          &BenchBone::_children)
        .member("specificBoneIndex", &BenchBone::_specificBoneIndex);
    // clang-format on
}

struct BenchSkeleton
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    BenchSkeleton() = default;
    BenchSkeleton(const BenchSkeleton&) = delete;
    ~BenchSkeleton()
    {
        for (BenchBone* bone : _bones)
            delete bone;
    }
    MvlString _name;
    BenchBone* _rootBone = nullptr;
    Array<BenchBone*> _bones; // owning
    PODArray<float> _weights;
    Array<MvlString> _meshNames;
};
MVL_DEFINE_RTTI(BenchSkeleton, "mvl::BenchSkeleton", "be4c0001-0000-4000-8000-000000000002",
                &BenchSkeleton::addAttributes)
void BenchSkeleton::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<BenchSkeleton>()
        .member("name",      &BenchSkeleton::_name)
        .member("rootBone",  &BenchSkeleton::_rootBone)
        .owned ("bones",     &BenchSkeleton::_bones)
        .member("weights",   &BenchSkeleton::_weights)
        .member("meshNames", &BenchSkeleton::_meshNames);
    // clang-format on
}

struct BenchCharacter
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    BenchCharacter() = default;
    BenchCharacter(const BenchCharacter&) = delete;
    ~BenchCharacter()
    {
        for (BenchSkeleton* skeleton : _skeletons)
            delete skeleton;
    }
    MvlString _name;
    Array<BenchSkeleton*> _skeletons; // owning
};
MVL_DEFINE_RTTI(BenchCharacter, "mvl::BenchCharacter", "be4c0001-0000-4000-8000-000000000003",
                &BenchCharacter::addAttributes)
void BenchCharacter::addAttributes()
{
    // clang-format off
    mvl::AttributeTable<BenchCharacter>()
        .member("name",      &BenchCharacter::_name)
        .owned ("skeletons", &BenchCharacter::_skeletons);
    // clang-format on
}

// Skeletons of 300 bones in chains up to 60 deep (mostly one child, sometimes two), each with
// 2000 skinning weights, until the document reaches about targetBytes.
void buildCharacter(BenchCharacter& character, size_t skeletons)
{
    std::mt19937 random(42);
    auto unit = [&] { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random); };
    character._name = "crowdCharacter";
    for (size_t s = 0; s < skeletons; ++s)
    {
        auto* skeleton = new BenchSkeleton();
        skeleton->_name = ("skeleton" + std::to_string(s)).c_str();
        std::vector<std::pair<BenchBone*, int>> open;
        for (int b = 0; b < 300; ++b)
        {
            auto* bone = new BenchBone();
            bone->_name = ("bone" + std::to_string(b)).c_str();
            bone->_relativePos = mvl::Vector3(unit(), unit(), unit());
            bone->_localOri = mvl::Quaternion(unit(), unit(), unit(), unit());
            bone->_specificBoneIndex = b;
            if (!open.empty())
            {
                // Continue the newest chain, or branch from an earlier bone now and then.
                size_t parent = random() % 10 < 8 || open.size() == 1 ? open.size() - 1
                                                                      : random() % open.size();
                bone->_father = open[parent].first;
                bone->_father->_children.push_back(bone);
                if (open[parent].second + 1 < 60)
                    open.push_back({bone, open[parent].second + 1});
            }
            else
            {
                skeleton->_rootBone = bone;
                open.push_back({bone, 0});
            }
            skeleton->_bones.push_back(bone);
        }
        for (int i = 0; i < 2000; ++i)
            skeleton->_weights.push_back(unit());
        for (int i = 0; i < 20; ++i)
            skeleton->_meshNames.push_back(MvlString(("mesh_" + std::to_string(i)).c_str()));
        character._skeletons.push_back(skeleton);
    }
}

const std::string& documentPath()
{
    static const std::string path = []
    {
        const char* dir = getenv("TMPDIR");
        std::string name = std::string(dir != nullptr ? dir : "/tmp") + "/mvlXmlBench.xml";
        // Grow the character until its document is about 20 MB.
        size_t skeletons = 8;
        for (;;)
        {
            BenchCharacter character;
            buildCharacter(character, skeletons);
            XMLStream stream;
            stream._root.addAttribute("Version", 6);
            stream.pack(stream._root, character);
            stream.exportTo(name.c_str());
            FILE* file = fopen(name.c_str(), "rb");
            fseek(file, 0, SEEK_END);
            long size = ftell(file);
            fclose(file);
            if (size >= (20 << 20))
                break;
            skeletons = static_cast<size_t>(static_cast<double>(skeletons) * (20 << 20) / size) + 1;
        }
        return name;
    }();
    return path;
}

std::vector<char> readFile(const std::string& path)
{
    std::vector<char> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(ftell(file)) + 1);
    fseek(file, 0, SEEK_SET);
    size_t n = fread(bytes.data(), 1, bytes.size() - 1, file);
    bytes.resize(n + 1);
    bytes[n] = '\0';
    fclose(file);
    return bytes;
}

// ---- side by side ----

// Where the heap of each variant starts. The C heap returns freed memory to the system or keeps it
// depending on the order of the last frees, so a variant that runs after one which kept its
// memory reuses pages already mapped, while one that runs after a variant whose memory went back
// pays a page fault for every page it touches, and in a fixed rotation each variant always follows
// the same neighbour. Released: free memory is returned (malloc_trim) before every variant, so
// each pays for the pages it needs, as a first load in a process does. AsLeft: nothing is done;
// for runs where the caller keeps all memory mapped (see BM_ReadFileWarmHeap).
enum class HeapStart
{
    Released,
    AsLeft
};

// Runs each variant once per iteration, rotating their order, and reports the mean time (ms) and
// minor page faults (thousands) of each and the ratio of the first's time to each other's. The
// machine's load drifts; variants timed in the same iterations share the drift, so their ratio
// holds where separate runs would not.
void sideBySide(benchmark::State& state,
                const std::vector<std::pair<const char*, std::function<void()>>>& variants,
                HeapStart heap = HeapStart::Released)
{
    std::vector<double> total(variants.size(), 0.0);
    std::vector<double> faults(variants.size(), 0.0);
    size_t round = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < variants.size(); ++k)
        {
            size_t i = (k + round) % variants.size();
            if (heap == HeapStart::Released)
                malloc_trim(0);
            struct rusage before, after;
            getrusage(RUSAGE_SELF, &before);
            auto start = std::chrono::steady_clock::now();
            variants[i].second();
            total[i] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            getrusage(RUSAGE_SELF, &after);
            faults[i] += static_cast<double>(after.ru_minflt - before.ru_minflt);
        }
        ++round;
    }
    double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < variants.size(); ++i)
    {
        state.counters[std::string(variants[i].first) + "_ms"] = total[i] / n;
        state.counters[std::string(variants[i].first) + "_kfaults"] = faults[i] / n / 1000;
        if (i != 0)
            state.counters[std::string("ratio_vs_") + variants[i].first] = total[0] / total[i];
    }
}

// ---- reading ----

struct PlainNode
{
    std::string name;
    std::string content;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<PlainNode> children;
};

// The same tree as DataItem's, each array sized before it is filled. With heapStrings every
// string gets exactly one block of its own as MvlString does (no short-string buffer), to show
// what that costs.
void copyTree(const rapidxml::xml_node<>* node, PlainNode& out, bool heapStrings)
{
    auto assign = [heapStrings](std::string& s, const char* text, size_t size)
    {
        if (heapStrings)
            s.reserve(size < 16 ? 16 : size); // past the inline buffer, and no second block
        s.assign(text, size);
    };
    assign(out.name, node->name(), node->name_size());
    if (node->value_size() != 0)
        assign(out.content, node->value(), node->value_size());
    size_t attributeCount = 0;
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
        ++attributeCount;
    out.attributes.resize(attributeCount);
    size_t i = 0;
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute(), ++i)
    {
        assign(out.attributes[i].first, a->name(), a->name_size());
        assign(out.attributes[i].second, a->value(), a->value_size());
    }
    size_t childCount = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        ++childCount;
    out.children.resize(childCount);
    i = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        copyTree(c, out.children[i++], heapStrings);
}

void readDataItem(const std::string& path)
{
    DataItem root;
    XMLDataFileParser().read(path.c_str(), root);
    benchmark::DoNotOptimize(root.getChildrenCount());
}

void readRapidXmlTree(const std::string& path, bool heapStrings)
{
    std::vector<char> bytes = readFile(path);
    auto document = std::make_unique<rapidxml::xml_document<>>();
    document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
    PlainNode root;
    copyTree(document->first_node(), root, heapStrings);
    benchmark::DoNotOptimize(root.children.size());
}

// DataItem's own layout built and freed by plain code: a 24-byte string record owning one exact
// malloc block, an item of a vtable slot, name, content and two arrays of one malloc block each.
// The least any reader into this data model can cost, so dataItem's distance from it is its own
// overhead and its distance from rapidxmlStdTree is what the model costs.
struct ModelString
{
    size_t size;
    size_t capacity;
    char* data;
};
struct ModelAttribute
{
    ModelString name;
    ModelString value;
};
struct ModelItem
{
    const void* vtable;
    ModelString name;
    ModelString content;
    size_t attributeCount, attributeCapacity;
    ModelAttribute* attributes;
    size_t childCount, childCapacity;
    ModelItem* children;
};

void makeModelString(ModelString& s, const char* text, size_t length)
{
    s.size = s.capacity = length + 1;
    s.data = static_cast<char*>(malloc(length + 1));
    memcpy(s.data, text, length);
    s.data[length] = '\0';
}

void buildModelTree(const rapidxml::xml_node<>* node, ModelItem& out)
{
    out.vtable = nullptr;
    makeModelString(out.name, node->name(), node->name_size());
    out.content = ModelString{1, 0, nullptr}; // no block, as an item without content has
    if (node->value_size() != 0)
        makeModelString(out.content, node->value(), node->value_size());
    size_t count = 0;
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
        ++count;
    out.attributeCount = out.attributeCapacity = count;
    out.attributes =
        count != 0 ? static_cast<ModelAttribute*>(malloc(count * sizeof(ModelAttribute))) : nullptr;
    size_t i = 0;
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute(), ++i)
    {
        makeModelString(out.attributes[i].name, a->name(), a->name_size());
        makeModelString(out.attributes[i].value, a->value(), a->value_size());
    }
    count = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        ++count;
    out.childCount = out.childCapacity = count;
    out.children =
        count != 0 ? static_cast<ModelItem*>(malloc(count * sizeof(ModelItem))) : nullptr;
    i = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        buildModelTree(c, out.children[i++]);
}

void freeModelTree(ModelItem& item)
{
    for (size_t i = 0; i < item.childCount; ++i)
        freeModelTree(item.children[i]);
    free(item.children);
    for (size_t i = 0; i < item.attributeCount; ++i)
    {
        free(item.attributes[i].value.data);
        free(item.attributes[i].name.data);
    }
    free(item.attributes);
    if (item.content.capacity != 0)
        free(item.content.data);
    free(item.name.data);
}

void readModelTree(const std::string& path)
{
    std::vector<char> bytes = readFile(path);
    auto document = std::make_unique<rapidxml::xml_document<>>();
    document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
    ModelItem root;
    buildModelTree(document->first_node(), root);
    benchmark::DoNotOptimize(root.childCount);
    freeModelTree(root);
}

void readRapidXmlOnly(const std::string& path)
{
    std::vector<char> bytes = readFile(path);
    auto document = std::make_unique<rapidxml::xml_document<>>();
    document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
    benchmark::DoNotOptimize(document->first_node());
}

void readPugixml(const std::string& path)
{
    pugi::xml_document document;
    document.load_file(path.c_str());
    benchmark::DoNotOptimize(document.first_child());
}

std::vector<std::pair<const char*, std::function<void()>>> readVariants(const std::string& path)
{
    return {{"dataItem", [&path] { readDataItem(path); }},
            {"rapidxmlStdTree", [&path] { readRapidXmlTree(path, false); }},
            {"rapidxmlStdTreeHeapStrings", [&path] { readRapidXmlTree(path, true); }},
            {"rapidxmlModelTree", [&path] { readModelTree(path); }},
            {"rapidxmlParse", [&path] { readRapidXmlOnly(path); }},
            {"pugixml", [&path] { readPugixml(path); }}};
}

// Each variant starts from a heap that has returned its free memory: every one pays for its pages.
void BM_ReadFile(benchmark::State& state)
{
    const std::string& path = documentPath();
    sideBySide(state, readVariants(path));
    state.counters["file_MiB"] = static_cast<double>(readFile(path).size()) / (1 << 20);
}

// The same with the heap never returning memory (and the file buffers taken from it); one untimed
// round grows it to what the largest variant needs, so no timed variant pays page faults: the
// times are the work itself. Runs last, as the heap settings stay fixed afterwards.
void BM_ReadFileWarmHeap(benchmark::State& state)
{
    const std::string& path = documentPath();
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    auto variants = readVariants(path);
    for (const auto& variant : variants)
        variant.second();
    sideBySide(state, variants, HeapStart::AsLeft);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

// ---- typed attribute conversions ----

constexpr int kAttributes = 1000;

template <typename T> void addThroughStream(DataItem& item, const char* name, const T& value)
{
    std::ostringstream out;
    out.precision(32);
    out << value;
    item.addAttribute(name, out.str().c_str());
}

template <typename T> T getThroughStream(const DataItem& item, const char* name, T fallback)
{
    const MvlString* text = item.findAttribute(name);
    if (text == nullptr)
        return fallback;
    std::istringstream in(text->c_str());
    T value;
    in >> value;
    return in.fail() ? fallback : value;
}

std::vector<float> sampleFloats()
{
    std::mt19937 random(7);
    std::vector<float> values(kAttributes);
    for (float& v : values)
        v = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random);
    return values;
}

// Items of four attributes (pointerID, index, x, value) as in stream documents.
std::vector<DataItem> sampleItems()
{
    std::vector<float> values = sampleFloats();
    std::vector<DataItem> items;
    for (int i = 0; i < kAttributes; ++i)
    {
        DataItem item("element");
        item.addAttribute("pointerID", i * 13);
        item.addAttribute("index", i);
        item.addAttribute("x", values[i]);
        item.addAttribute("value", values[kAttributes - 1 - i]);
        items.push_back(std::move(item));
    }
    return items;
}

void BM_TypedWrites(benchmark::State& state)
{
    std::vector<float> values = sampleFloats();
    auto write = [&](bool fast)
    {
        DataItem item("a");
        item.reserveAttributes(2 * kAttributes);
        for (int i = 0; i < kAttributes; ++i)
        {
            if (fast)
            {
                item.addAttribute("index", i * 7919);
                item.addAttribute("value", values[i]);
            }
            else
            {
                addThroughStream(item, "index", i * 7919);
                addThroughStream(item, "value", values[i]);
            }
        }
        benchmark::DoNotOptimize(item.getAttributesCount());
    };
    sideBySide(state, {{"dataItem", [&] { write(true); }}, {"stream", [&] { write(false); }}});
}

void BM_TypedReads(benchmark::State& state)
{
    std::vector<DataItem> items = sampleItems();
    auto read = [&](bool fast)
    {
        float sum = 0.0f;
        for (const DataItem& item : items)
        {
            if (fast)
                sum += static_cast<float>(item.getAttribute<int>("index", 0)) +
                       item.getAttribute<float>("value", 0.0f);
            else
                sum += static_cast<float>(getThroughStream<int>(item, "index", 0)) +
                       getThroughStream<float>(item, "value", 0.0f);
        }
        benchmark::DoNotOptimize(sum);
    };
    sideBySide(state, {{"dataItem", [&] { read(true); }}, {"stream", [&] { read(false); }}});
}

// Both conversions give the same texts and values (counter identical = 1).
void BM_TypedConversionsIdentical(benchmark::State& state)
{
    std::mt19937 random(11);
    bool identical = true;
    for (auto _ : state)
    {
        for (int i = 0; i < 100000; ++i)
        {
            uint32_t bits = random();
            float f;
            memcpy(&f, &bits, sizeof(f));
            if (f != f)
                continue; // NaN payloads print alike but compare unequal
            DataItem fast("a"), slow("a");
            fast.addAttribute("v", f);
            fast.addAttribute("i", static_cast<int>(bits));
            addThroughStream(slow, "v", f);
            addThroughStream(slow, "i", static_cast<int>(bits));
            identical &= fast.getAttributeItem(0)._value == slow.getAttributeItem(0)._value;
            identical &= fast.getAttributeItem(1)._value == slow.getAttributeItem(1)._value;
            float a = fast.getAttribute<float>("v", 0.0f);
            float b = getThroughStream<float>(fast, "v", 0.0f);
            identical &= memcmp(&a, &b, sizeof(float)) == 0;
            identical &= fast.getAttribute<int>("i", 0) == getThroughStream<int>(fast, "i", 0);
        }
    }
    state.counters["identical"] = identical ? 1 : 0;
}

// ---- writing ----

const DataItem& loadedDocument()
{
    static const DataItem root = []
    {
        DataItem item;
        XMLDataFileParser().read(documentPath().c_str(), item);
        return item;
    }();
    return root;
}

rapidxml::xml_node<>* toRapidXml(rapidxml::xml_document<>& doc, const DataItem& item)
{
    rapidxml::xml_node<>* node = doc.allocate_node(rapidxml::node_element, item.getName().c_str());
    if (!item.getContentText().empty())
        node->value(item.getContentText().c_str());
    for (unsigned int i = 0; i < item.getAttributesCount(); ++i)
        node->append_attribute(doc.allocate_attribute(item.getAttributeItem(i)._name.c_str(),
                                                      item.getAttributeItem(i)._value.c_str()));
    for (unsigned int i = 0; i < item.getChildrenCount(); ++i)
        node->append_node(toRapidXml(doc, item.getChildAt(i)));
    return node;
}

void BM_WriteTree(benchmark::State& state)
{
    const DataItem& root = loadedDocument();
    std::string path = documentPath() + ".out";
    sideBySide(state, {{"dataItemToFile", [&] { XMLDataFileParser().write(path.c_str(), root); }},
                       {"rapidxmlBuildAndPrintToString", [&]
                        {
                            auto document = std::make_unique<rapidxml::xml_document<>>();
                            document->append_node(toRapidXml(*document, root));
                            std::string text;
                            rapidxml::print(std::back_inserter(text), *document, 0);
                            benchmark::DoNotOptimize(text.data());
                        }}});
    remove(path.c_str());
}

// ---- the XML stream ----

void BM_XMLStream(benchmark::State& state)
{
    const DataItem& document = loadedDocument();
    BenchCharacter original;
    buildCharacter(original, 4);
    sideBySide(state, {{"unpackDocument",
                        [&]
                        {
                            XMLStream stream;
                            BenchCharacter character;
                            if (!stream.unpack(document, character))
                                abort();
                            benchmark::DoNotOptimize(character._skeletons.size());
                        }},
                       {"fileToObjects", [&]
                        {
                            XMLStream stream;
                            BenchCharacter character;
                            if (!stream.importFrom(documentPath().c_str()) ||
                                !stream.unpack(stream._root, character))
                                abort();
                        }}});
    size_t bones = 0;
    {
        XMLStream stream;
        BenchCharacter character;
        stream.unpack(document, character);
        for (BenchSkeleton* skeleton : character._skeletons)
            bones += skeleton->_bones.size();
    }
    state.counters["bones"] = static_cast<double>(bones);
}

// ---- memory ----

void BM_PeakMemory(benchmark::State& state)
{
    const std::string& path = documentPath();
    long dataItem = 0, objects = 0, rapidStd = 0;
    for (auto _ : state)
    {
        dataItem = peakGrowthKiB([&] { readDataItem(path); });
        objects = peakGrowthKiB(
            [&]
            {
                XMLStream stream;
                BenchCharacter character;
                stream.importFrom(path.c_str());
                stream.unpack(stream._root, character);
            });
        rapidStd = peakGrowthKiB([&] { readRapidXmlTree(path, false); });
    }
    state.counters["file_MiB"] = static_cast<double>(readFile(path).size()) / (1 << 20);
    state.counters["dataItem_MiB"] = static_cast<double>(dataItem) / 1024;
    state.counters["xmlStreamObjects_MiB"] = static_cast<double>(objects) / 1024;
    state.counters["rapidxmlStdTree_MiB"] = static_cast<double>(rapidStd) / 1024;
    state.counters["ratio_vs_rapidxmlStdTree"] =
        static_cast<double>(dataItem) / static_cast<double>(rapidStd);
}

} // namespace

BENCHMARK(BM_ReadFile)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWrites)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedReads)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedConversionsIdentical)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTree)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLStream)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileWarmHeap)->Iterations(15)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    BenchBone::createClassRTTI(true);
    BenchSkeleton::createClassRTTI(true);
    BenchCharacter::createClassRTTI(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchCharacter::destroyClassRTTI(true);
    BenchSkeleton::destroyClassRTTI(true);
    BenchBone::destroyClassRTTI(true);
    mvl::finishCore();
    return 0;
}
