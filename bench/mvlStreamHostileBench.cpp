// Peak memory of reads of hostile files against their size: a binary file of nested pointer
// arrays (each level claims the bytes left), and an XML document whose includes fan out (a few
// files read thousands of times). Each read runs once, in a child process; the counters give the
// file size, the growth of resident memory and their ratio, and whether the read was accepted.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"
#include "mvlPeakMemory.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::Array;

struct HostileTree
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    ~HostileTree()
    {
        for (HostileTree* kid : _kids)
            delete kid;
    }
    Array<HostileTree*> _kids;
};
MVL_DEFINE_RTTI(HostileTree, "bench::HostileTree", "be7c0000-0000-4000-8000-0000000000a1",
                &HostileTree::addAttributes)
void HostileTree::addAttributes()
{
    mvl::AttributeTable<HostileTree>().owned("kids", &HostileTree::_kids);
}

struct Library
{
    Library()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        HostileTree::createClassRTTI(true);
    }
};

void put32(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// `levels` trees, each the first kid of the one before, inline; every level claims as many kids
// as the bytes left could hold as null pointers, and the rest of the file is those nulls.
std::vector<unsigned char> nestedArrays(size_t size, int levels)
{
    mvl::Uuid tree("be7c0000-0000-4000-8000-0000000000a1");
    std::vector<unsigned char> bytes;
    put32(bytes, 1);
    put32(bytes, 1);
    for (int level = 0; level < levels; ++level)
    {
        put32(bytes, static_cast<uint32_t>((size - bytes.size() - 4) / 4));
        put32(bytes, static_cast<uint32_t>(level + 2));
        const auto* id = reinterpret_cast<const unsigned char*>(&tree);
        bytes.insert(bytes.end(), id, id + 16);
        bytes.push_back(1);
        put32(bytes, static_cast<uint32_t>(level + 2));
        put32(bytes, 1);
    }
    put32(bytes, 0);
    bytes.resize(size, 0);
    return bytes;
}

// Runs the read once per iteration in a child process; the counters tell its peak memory
// against the file size, and whether it accepted the file.
void measure(benchmark::State& state, size_t fileBytes, const std::function<bool()>& read)
{
    long growthKiB = 0;
    bool accepted = false;
    for (auto _ : state)
    {
        int channel[2];
        if (pipe(channel) != 0)
            break;
        growthKiB = mvlBench::peakGrowthKiB(
            [&]
            {
                bool ok = read();
                if (write(channel[1], &ok, 1) != 1)
                    _exit(1);
            });
        if (::read(channel[0], &accepted, 1) != 1)
            accepted = false;
        close(channel[0]);
        close(channel[1]);
    }
    state.counters["file_KiB"] = static_cast<double>(fileBytes) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(growthKiB) / 1024;
    state.counters["peak_per_file_byte"] =
        static_cast<double>(growthKiB) * 1024 / static_cast<double>(fileBytes);
    state.counters["accepted"] = accepted ? 1 : 0;
}

void BM_BinaryNestedArrays(benchmark::State& state)
{
    static Library library;
    std::vector<unsigned char> bytes = nestedArrays(size_t(1) << 20, 900);
    measure(state, bytes.size(),
            [&]
            {
                mvl::BinaryStream stream;
                stream.importFrom(bytes.data(), bytes.size());
                HostileTree tree;
                return stream.readObject(tree);
            });
}

// a.xml includes b.xml 64 times, b.xml includes c.xml 63 times (4,096 includes in all), and c.xml
// holds a few thousand empty elements: about 20 KB on disk.
void BM_XmlIncludeFanOut(benchmark::State& state)
{
    std::string dir = "/tmp/mvlStreamHostileBench" + std::to_string(getpid());
    std::string mkdir = "mkdir -p " + dir;
    if (system(mkdir.c_str()) != 0)
        return;
    std::string a = "<a>", b = "<b>", c = "<c>";
    for (int i = 0; i < 64; ++i)
        a += "<include file=\"b.xml\"/>";
    for (int i = 0; i < 63; ++i)
        b += "<include file=\"c.xml\"/>";
    while (c.size() < 17000)
        c += "<e/>";
    std::ofstream(dir + "/a.xml") << a << "</a>";
    std::ofstream(dir + "/b.xml") << b << "</b>";
    std::ofstream(dir + "/c.xml") << c << "</c>";
    size_t fileBytes = a.size() + b.size() + c.size() + 12;
    measure(state, fileBytes,
            [&]
            {
                mvl::DataItem root;
                mvl::XMLDataFileParser parser;
                fclose(stderr); // the rejection report
                return parser.read((dir + "/a.xml").c_str(), root);
            });
    std::string remove = "rm -rf " + dir;
    if (system(remove.c_str()) != 0)
        state.SkipWithError("cannot remove the files");
}

BENCHMARK(BM_BinaryNestedArrays)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlIncludeFanOut)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
