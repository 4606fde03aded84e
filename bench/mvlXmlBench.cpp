// Data items and XML files: reading a 20 MB character-shaped document into DataItem trees against
// rapidxml plus a plain std::string/std::vector tree (and pugixml), typed attribute conversions
// against string streams, writing against building and printing a rapidxml document, and the
// peak memory of a one-shot load.
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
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

using mvl::DataItem;
using mvl::MvlString;
using mvl::XMLDataFileParser;

// ---- the document: the XML stream form of a large character ----

struct Generator
{
    std::mt19937 random{42};
    unsigned int nextID = 2;
    unsigned int bonesLeft = 0;

    float unit() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random); }

    DataItem& member(DataItem& item, const char* name)
    {
        DataItem& child = item.addChild();
        child.setName(name);
        return child;
    }

    // A bone element: its attributes, then its children inline, so hierarchies nest deeply.
    void bone(DataItem& item, unsigned int fatherID, unsigned int depth)
    {
        unsigned int id = nextID++;
        item.addAttribute("pointerID", id);
        item.reserveChildren(6);
        member(item, "name")
            .addAttribute("value", MvlString(("bone" + std::to_string(id)).c_str()));
        DataItem& position = member(item, "relativePos");
        position.addAttribute("x", unit());
        position.addAttribute("y", unit());
        position.addAttribute("z", unit());
        DataItem& orientation = member(item, "localOri");
        orientation.addAttribute("x", unit());
        orientation.addAttribute("y", unit());
        orientation.addAttribute("z", unit());
        orientation.addAttribute("w", unit());
        member(item, "father").addAttribute("pointerID", fatherID);
        DataItem& children = member(item, "children");
        unsigned int childCount = 0;
        if (bonesLeft > 0 && depth < 60)
            childCount = random() % 10 < 8 ? 1 : 2;
        childCount = childCount < bonesLeft ? childCount : bonesLeft;
        bonesLeft -= childCount;
        children.reserveChildren(childCount);
        for (unsigned int i = 0; i < childCount; ++i)
        {
            DataItem& element = member(children, "element");
            element.addAttribute("index", i);
            bone(element, id, depth + 1);
        }
        member(item, "specificBoneIndex").addAttribute("value", static_cast<int>(id));
    }

    DataItem document(size_t targetBytes)
    {
        DataItem root("XMLSerialization");
        root.addAttribute("Version", 6);
        DataItem& character = member(root, "morvelObject");
        character.addAttribute("pointerID", 1u);
        character.addAttribute("typeName", "mvl::MorvelCharacter");
        member(character, "name").addAttribute("value", "crowdCharacter");
        DataItem& skeletons = member(character, "skeletons");
        size_t bytes = 0;
        for (unsigned int s = 0; bytes < targetBytes; ++s)
        {
            DataItem& skeleton = member(skeletons, "element");
            skeleton.addAttribute("index", s);
            skeleton.addAttribute("pointerID", nextID++);
            member(skeleton, "name").addAttribute("value", "skeleton");
            bonesLeft = 300;
            bone(member(skeleton, "rootBone"), 0, 0);
            DataItem& weights = member(skeleton, "weights");
            for (unsigned int i = 0; i < 2000; ++i)
            {
                DataItem& element = member(weights, "element");
                element.addAttribute("index", i);
                element.addAttribute("value", unit());
            }
            std::ostringstream out;
            XMLDataFileParser().writeToBuffer(out, skeleton);
            bytes += out.str().size();
        }
        return root;
    }
};

const std::string& documentPath()
{
    static const std::string path = []
    {
        const char* dir = getenv("TMPDIR");
        std::string name = std::string(dir != nullptr ? dir : "/tmp") + "/mvlXmlBench.xml";
        DataItem root = Generator().document(20u << 20);
        XMLDataFileParser().write(name.c_str(), root);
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

// Runs each variant once per iteration, alternating their order, and reports the mean time of
// each (ms) and the ratio of the first to each other. The machine's load drifts; variants timed in
// the same iterations share the drift, so their ratio holds where separate runs would not.
void sideBySide(benchmark::State& state,
                const std::vector<std::pair<const char*, std::function<void()>>>& variants)
{
    std::vector<double> total(variants.size(), 0.0);
    size_t round = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < variants.size(); ++k)
        {
            size_t i = (k + round) % variants.size();
            auto start = std::chrono::steady_clock::now();
            variants[i].second();
            total[i] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        ++round;
    }
    double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < variants.size(); ++i)
    {
        state.counters[std::string(variants[i].first) + "_ms"] = total[i] / n;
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

void copyTree(const rapidxml::xml_node<>* node, PlainNode& out)
{
    out.name.assign(node->name(), node->name_size());
    out.content.assign(node->value(), node->value_size());
    size_t attributeCount = 0;
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
        ++attributeCount;
    out.attributes.reserve(attributeCount);
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
        out.attributes.emplace_back(std::string(a->name(), a->name_size()),
                                    std::string(a->value(), a->value_size()));
    size_t childCount = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        ++childCount;
    out.children.resize(childCount);
    size_t i = 0;
    for (auto* c = node->first_node(); c != nullptr; c = c->next_sibling())
        copyTree(c, out.children[i++]);
}

void BM_ReadFile_DataItem(benchmark::State& state)
{
    const std::string& path = documentPath();
    for (auto _ : state)
    {
        DataItem root;
        XMLDataFileParser parser;
        if (!parser.read(path.c_str(), root))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(root.getChildrenCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(readFile(path).size()));
}

void BM_ReadFile_RapidXmlStdTree(benchmark::State& state)
{
    const std::string& path = documentPath();
    for (auto _ : state)
    {
        std::vector<char> bytes = readFile(path);
        auto document = std::make_unique<rapidxml::xml_document<>>();
        document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
        PlainNode root;
        copyTree(document->first_node(), root);
        benchmark::DoNotOptimize(root.children.size());
    }
}

void BM_ReadFile_RapidXmlParseOnly(benchmark::State& state)
{
    const std::string& path = documentPath();
    for (auto _ : state)
    {
        std::vector<char> bytes = readFile(path);
        auto document = std::make_unique<rapidxml::xml_document<>>();
        document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
        benchmark::DoNotOptimize(document->first_node());
    }
}

void BM_ReadFile_Pugixml(benchmark::State& state)
{
    const std::string& path = documentPath();
    for (auto _ : state)
    {
        pugi::xml_document document;
        if (!document.load_file(path.c_str()))
            state.SkipWithError("pugixml failed");
        benchmark::DoNotOptimize(document.first_child());
    }
}

void readDataItem(const std::string& path)
{
    DataItem root;
    XMLDataFileParser().read(path.c_str(), root);
    benchmark::DoNotOptimize(root.getChildrenCount());
}

void readRapidXmlStdTree(const std::string& path)
{
    std::vector<char> bytes = readFile(path);
    auto document = std::make_unique<rapidxml::xml_document<>>();
    document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
    PlainNode root;
    copyTree(document->first_node(), root);
    benchmark::DoNotOptimize(root.children.size());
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

// File -> tree, side by side: DataItem against rapidxml + std tree, rapidxml alone, pugixml.
void BM_ReadFile_SideBySide(benchmark::State& state)
{
    const std::string& path = documentPath();
    sideBySide(state, {{"dataItem", [&] { readDataItem(path); }},
                       {"rapidxmlStdTree", [&] { readRapidXmlStdTree(path); }},
                       {"rapidxmlParse", [&] { readRapidXmlOnly(path); }},
                       {"pugixml", [&] { readPugixml(path); }}});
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

void BM_TypedWrite_Float(benchmark::State& state)
{
    std::vector<float> values = sampleFloats();
    for (auto _ : state)
    {
        DataItem item("a");
        item.reserveAttributes(kAttributes);
        for (float v : values)
            item.addAttribute("x", v);
        benchmark::DoNotOptimize(item.getAttributesCount());
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}

void BM_TypedWrite_FloatStream(benchmark::State& state)
{
    std::vector<float> values = sampleFloats();
    for (auto _ : state)
    {
        DataItem item("a");
        item.reserveAttributes(kAttributes);
        for (float v : values)
            addThroughStream(item, "x", v);
        benchmark::DoNotOptimize(item.getAttributesCount());
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}

void BM_TypedWrite_Int(benchmark::State& state)
{
    for (auto _ : state)
    {
        DataItem item("a");
        item.reserveAttributes(kAttributes);
        for (int i = 0; i < kAttributes; ++i)
            item.addAttribute("index", i * 7919);
        benchmark::DoNotOptimize(item.getAttributesCount());
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}

void BM_TypedWrite_IntStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        DataItem item("a");
        item.reserveAttributes(kAttributes);
        for (int i = 0; i < kAttributes; ++i)
            addThroughStream(item, "index", i * 7919);
        benchmark::DoNotOptimize(item.getAttributesCount());
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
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

void BM_TypedRead(benchmark::State& state)
{
    std::vector<DataItem> items = sampleItems();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const DataItem& item : items)
            sum += static_cast<float>(item.getAttribute<int>("index", 0)) +
                   item.getAttribute<float>("value", 0.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAttributes * 2);
}

void BM_TypedRead_Stream(benchmark::State& state)
{
    std::vector<DataItem> items = sampleItems();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const DataItem& item : items)
            sum += static_cast<float>(getThroughStream<int>(item, "index", 0)) +
                   getThroughStream<float>(item, "value", 0.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAttributes * 2);
}

// Both conversions give the same texts and values (reported as a counter, 1 = identical).
void BM_TypedConversions_Identical(benchmark::State& state)
{
    std::vector<float> values = sampleFloats();
    bool identical = true;
    for (auto _ : state)
    {
        DataItem fast("a"), slow("a");
        for (float v : values)
        {
            fast.addAttribute("x", v);
            addThroughStream(slow, "x", v);
        }
        for (unsigned int i = 0; i < fast.getAttributesCount(); ++i)
        {
            identical &= fast.getAttributeItem(i)._value == slow.getAttributeItem(i)._value;
            float a = fast.getAttribute<float>("x", 0.0f);
            float b = getThroughStream<float>(fast, "x", 0.0f);
            identical &= memcmp(&a, &b, sizeof(float)) == 0;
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

void BM_WriteFile_DataItem(benchmark::State& state)
{
    const DataItem& root = loadedDocument();
    std::string path = documentPath() + ".out";
    for (auto _ : state)
        if (XMLDataFileParser().write(path.c_str(), root) != 0)
            state.SkipWithError("write failed");
    remove(path.c_str());
}

void BM_WriteString_RapidXmlBuildAndPrint(benchmark::State& state)
{
    const DataItem& root = loadedDocument();
    for (auto _ : state)
    {
        auto document = std::make_unique<rapidxml::xml_document<>>();
        document->append_node(toRapidXml(*document, root));
        std::string text;
        text.reserve(24u << 20);
        rapidxml::print(std::back_inserter(text), *document, 0);
        benchmark::DoNotOptimize(text.data());
    }
}

// ---- memory ----

// Peak resident memory (KiB) of a child process that runs work once.
long peakKiB(const std::function<void()>& work)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
    {
        work();
        _exit(0);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child)
        return -1;
    return usage.ru_maxrss;
}

void BM_PeakMemory_OneShotLoad(benchmark::State& state)
{
    const std::string& path = documentPath();
    long baseline = 0, dataItem = 0, rapidStd = 0;
    for (auto _ : state)
    {
        baseline = peakKiB([] {});
        dataItem = peakKiB(
            [&]
            {
                DataItem root;
                XMLDataFileParser().read(path.c_str(), root);
            });
        rapidStd = peakKiB(
            [&]
            {
                std::vector<char> bytes = readFile(path);
                auto document = std::make_unique<rapidxml::xml_document<>>();
                document->parse<rapidxml::parse_no_data_nodes>(bytes.data());
                PlainNode root;
                copyTree(document->first_node(), root);
            });
    }
    state.counters["file_MiB"] = static_cast<double>(readFile(path).size()) / (1 << 20);
    state.counters["dataItem_peak_MiB"] = static_cast<double>(dataItem - baseline) / 1024;
    state.counters["rapidxmlStd_peak_MiB"] = static_cast<double>(rapidStd - baseline) / 1024;
}

} // namespace

BENCHMARK(BM_ReadFile_SideBySide)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile_DataItem)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile_RapidXmlStdTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile_RapidXmlParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile_Pugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TypedWrite_Float);
BENCHMARK(BM_TypedWrite_FloatStream);
BENCHMARK(BM_TypedWrite_Int);
BENCHMARK(BM_TypedWrite_IntStream);
BENCHMARK(BM_TypedRead);
BENCHMARK(BM_TypedRead_Stream);
BENCHMARK(BM_TypedConversions_Identical)->Iterations(1);
BENCHMARK(BM_WriteFile_DataItem)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteString_RapidXmlBuildAndPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeakMemory_OneShotLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
