// Binary stream throughput on a graph of small reflected objects with random pointers, side by
// side with cereal's binary archive doing the same work by hand (the same records made one by one
// on the heap, pointers turned into object numbers through a hash table and back), a
// hand-written serializer and memcpy of the bytes; and how the cost per object grows from 10k to
// 1M objects.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench
{

using namespace mvl;

// ---- the reflected graph: records reached through an array of pointers ----

struct Record
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    MvlString _name;
    float _x = 0, _y = 0, _z = 0;
    int _id = 0;
    Record* _next = nullptr;
};
MVL_DEFINE_RTTI(Record, "bench::Record", "be7c0000-0000-4000-8000-000000000001",
                &Record::addAttributes)
void Record::addAttributes()
{
    // clang-format off
    AttributeTable<Record>()
        .member("name", &Record::_name)
        .member("x",    &Record::_x)
        .member("y",    &Record::_y)
        .member("z",    &Record::_z)
        .member("id",   &Record::_id)
        .member("next", &Record::_next);
    // clang-format on
}

struct RecordSet
{
    MVL_DECLARE_RTTI()
    static void addAttributes();
    Array<Record*> _records;
    bool _owns = false;
    ~RecordSet()
    {
        if (_owns)
            for (Record* record : _records)
                delete record;
    }
};
MVL_DEFINE_RTTI(RecordSet, "bench::RecordSet", "be7c0000-0000-4000-8000-000000000002",
                &RecordSet::addAttributes)
void RecordSet::addAttributes()
{
    AttributeTable<RecordSet>().owned("records", &RecordSet::_records);
}

/// The same records for the other serializers: the pointer becomes an index (-1 for none).
struct PlainRecord
{
    std::string name;
    float x = 0, y = 0, z = 0;
    int id = 0;
    int next = -1;
    template <class Archive> void serialize(Archive& archive) { archive(name, x, y, z, id, next); }
};

/// cereal's own object identity: the pointer as a shared_ptr, tracked by the archive.
struct SharedRecord
{
    std::string name;
    float x = 0, y = 0, z = 0;
    int id = 0;
    std::shared_ptr<SharedRecord> next;
    template <class Archive> void serialize(Archive& archive) { archive(name, x, y, z, id, next); }
};

struct Library
{
    Library()
    {
        useCoreDefaultAllocator();
        initCore();
        Record::createClassRTTI(true);
        RecordSet::createClassRTTI(true);
    }
};

/// n records with short names. Each points to a random record (fixed seed), so that objects are
/// reached both inline at a first reference and by number; or, with `local`, to the next record
/// (every 8th to none), so that the scaling series sees the cost of the algorithm rather than
/// cache misses on far-apart records.
struct Graph
{
    std::vector<Record> storage;
    RecordSet set;
    std::vector<PlainRecord> plain;
    std::vector<std::shared_ptr<SharedRecord>> shared;

    bool local;

    Graph(size_t n, bool isLocal) : storage(n), plain(n), shared(n), local(isLocal)
    {
        static Library library;
        std::mt19937 random(12345);
        for (size_t i = 0; i < n; ++i)
            shared[i] = std::make_shared<SharedRecord>();
        for (size_t i = 0; i < n; ++i)
        {
            Record& r = storage[i];
            r._name = MvlString("record") + static_cast<unsigned int>(i % 1000);
            r._x = static_cast<float>(i);
            r._y = r._x * 0.5f;
            r._z = -r._x;
            r._id = static_cast<int>(i);
            int target = local ? static_cast<int>((i + 1) % n) : static_cast<int>(random() % n);
            int next = (i % 8 == 7) ? -1 : target;
            r._next = next < 0 ? nullptr : &storage[static_cast<size_t>(next)];
            set._records.push_back(&r);
            plain[i] = PlainRecord{r._name.c_str(), r._x, r._y, r._z, r._id, next};
            SharedRecord& s = *shared[i];
            s.name = r._name.c_str();
            s.x = r._x;
            s.y = r._y;
            s.z = r._z;
            s.id = r._id;
            s.next = next < 0 ? nullptr : shared[static_cast<size_t>(next)];
        }
    }
    ~Graph()
    {
        for (auto& s : shared)
            s->next.reset(); // break cycles
    }
};

Graph& graphOf(size_t n, bool local = false)
{
    static std::unique_ptr<Graph> graph;
    if (!graph || graph->storage.size() != n || graph->local != local)
    {
        graph.reset();
        graph = std::make_unique<Graph>(n, local);
    }
    return *graph;
}

// ---- the heap between iterations ----

// glibc hands free heap memory back to the system by adaptive thresholds that depend on what was
// freed before, so whether an iteration pays the page faults of growing the heap again depends on
// the history of the process, not on the work: cereal's 1M-record reads were paying for 53k pages
// each, the binary stream's for 19k. So the heap is set the same way for every contender: cold
// (the default) hands it back before each iteration, and each one pays for the pages it touches,
// as a program that loads a file does; warm (the scaling series) keeps it, so that the times are
// the work itself.
bool gWarmHeap = false;

/// Untimed, at the start of each iteration.
void settleHeap(benchmark::State& state)
{
    if (gWarmHeap)
        return;
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

void report(benchmark::State& state, size_t objects, size_t bytes)
{
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(objects) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(bytes) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// ---- BinaryStream ----

void BM_BinaryStreamWrite(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        settleHeap(state);
        BinaryStream stream;
        stream.writeObject(graph.set);
        bytes = stream.getLength();
        benchmark::DoNotOptimize(stream._stream.data());
    }
    report(state, graph.storage.size(), bytes);
}

void BM_BinaryStreamRead(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    BinaryStream source;
    source.writeObject(graph.set);
    for (auto _ : state)
    {
        settleHeap(state);
        // Timed like cereal's reads: the stream is made, given a copy of the bytes and dropped
        // (as cereal's input stream and archive are); the objects read are deleted untimed.
        auto* copy = new RecordSet;
        copy->_owns = true;
        {
            BinaryStream stream;
            stream.importFrom(reinterpret_cast<const unsigned char*>(source._stream.data()),
                              source.getLength());
            bool ok = stream.readObject(*copy);
            benchmark::DoNotOptimize(ok);
        }
        state.PauseTiming();
        delete copy;
        state.ResumeTiming();
    }
    report(state, graph.storage.size(), source.getLength());
}

// ---- cereal, with object numbers kept by hand ----

// The records themselves: a record gets its number when it is first met (its own turn, or a
// pointer to it), as the binary stream numbers them; the archive holds the number, the fields and
// the number of the record pointed to (0: none).
void cerealNumberedWrite(const RecordSet& set, std::ostream& out)
{
    std::unordered_map<const Record*, uint32_t> numbers;
    numbers.reserve(set._records.size());
    auto numberOf = [&](const Record* record) -> uint32_t
    {
        if (record == nullptr)
            return 0;
        auto inserted = numbers.emplace(record, static_cast<uint32_t>(numbers.size() + 1));
        return inserted.first->second;
    };
    cereal::BinaryOutputArchive archive(out);
    archive(static_cast<uint32_t>(set._records.size()));
    for (const Record* r : set._records)
    {
        uint32_t length = static_cast<uint32_t>(r->_name.length());
        archive(numberOf(r), length);
        archive(cereal::binary_data(r->_name.c_str(), length));
        archive(r->_x, r->_y, r->_z, r->_id, numberOf(r->_next));
    }
}

// Makes each record on the heap, keeps it by number, and sets the pointers once all exist.
bool cerealNumberedRead(std::istream& in, RecordSet& set)
{
    cereal::BinaryInputArchive archive(in);
    uint32_t count = 0;
    archive(count);
    std::vector<Record*> byNumber(static_cast<size_t>(count) + 1, nullptr);
    std::vector<uint32_t> nextNumbers(count);
    set._records.resize(count);
    std::string name;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t number = 0, length = 0;
        archive(number, length);
        if (number == 0 || number > count || byNumber[number] != nullptr)
            return false;
        Record* r = new Record();
        byNumber[number] = r;
        set._records[i] = r;
        name.resize(length);
        archive(cereal::binary_data(&name[0], length));
        r->_name = MvlString(name.data(), length);
        archive(r->_x, r->_y, r->_z, r->_id, nextNumbers[i]);
        if (nextNumbers[i] > count)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        set._records[i]->_next = byNumber[nextNumbers[i]];
    return true;
}

void BM_CerealNumberedWrite(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        settleHeap(state);
        std::ostringstream out(std::ios::binary);
        cerealNumberedWrite(graph.set, out);
        bytes = out.tellp();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, graph.storage.size(), bytes);
}

void BM_CerealNumberedRead(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    std::ostringstream out(std::ios::binary);
    cerealNumberedWrite(graph.set, out);
    std::string bytes = out.str();
    for (auto _ : state)
    {
        settleHeap(state);
        auto* copy = new RecordSet;
        copy->_owns = true;
        {
            std::istringstream in(bytes, std::ios::binary);
            bool ok = cerealNumberedRead(in, *copy);
            benchmark::DoNotOptimize(ok);
        }
        state.PauseTiming();
        delete copy;
        state.ResumeTiming();
    }
    report(state, graph.storage.size(), bytes.size());
}

// ---- cereal ----

void BM_CerealIndexWrite(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        settleHeap(state);
        std::ostringstream out(std::ios::binary);
        {
            cereal::BinaryOutputArchive archive(out);
            archive(graph.plain);
        }
        bytes = out.tellp();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, graph.plain.size(), bytes);
}

void BM_CerealIndexRead(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    std::ostringstream out(std::ios::binary);
    {
        cereal::BinaryOutputArchive archive(out);
        archive(graph.plain);
    }
    std::string bytes = out.str();
    for (auto _ : state)
    {
        settleHeap(state);
        std::istringstream in(bytes, std::ios::binary);
        std::vector<PlainRecord> copy;
        {
            cereal::BinaryInputArchive archive(in);
            archive(copy);
        }
        benchmark::DoNotOptimize(copy.data());
        state.PauseTiming();
        copy = std::vector<PlainRecord>();
        state.ResumeTiming();
    }
    report(state, graph.plain.size(), bytes.size());
}

void BM_CerealSharedWrite(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        settleHeap(state);
        std::ostringstream out(std::ios::binary);
        {
            cereal::BinaryOutputArchive archive(out);
            archive(graph.shared);
        }
        bytes = out.tellp();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, graph.shared.size(), bytes);
}

void BM_CerealSharedRead(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    std::ostringstream out(std::ios::binary);
    {
        cereal::BinaryOutputArchive archive(out);
        archive(graph.shared);
    }
    std::string bytes = out.str();
    for (auto _ : state)
    {
        settleHeap(state);
        auto* copy = new std::vector<std::shared_ptr<SharedRecord>>;
        {
            std::istringstream in(bytes, std::ios::binary);
            cereal::BinaryInputArchive archive(in);
            archive(*copy);
        }
        benchmark::DoNotOptimize(copy->data());
        state.PauseTiming();
        for (auto& s : *copy)
            s->next.reset();
        delete copy;
        state.ResumeTiming();
    }
    report(state, graph.shared.size(), bytes.size());
}

// ---- hand-written ----

template <typename T> void put(std::vector<char>& out, const T& value)
{
    const char* p = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T> void get(const char*& p, T& value)
{
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
}

void handWrite(const std::vector<PlainRecord>& records, std::vector<char>& out)
{
    out.clear();
    put(out, static_cast<uint32_t>(records.size()));
    for (const PlainRecord& r : records)
    {
        put(out, static_cast<uint32_t>(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        put(out, r.x);
        put(out, r.y);
        put(out, r.z);
        put(out, r.id);
        put(out, r.next);
    }
}

void BM_HandWrittenWrite(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    std::vector<char> out;
    for (auto _ : state)
    {
        settleHeap(state);
        std::vector<char> fresh;
        handWrite(graph.plain, fresh);
        out.swap(fresh);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, graph.plain.size(), out.size());
}

void BM_HandWrittenRead(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    std::vector<char> bytes;
    handWrite(graph.plain, bytes);
    for (auto _ : state)
    {
        settleHeap(state);
        const char* p = bytes.data();
        uint32_t count = 0;
        get(p, count);
        std::vector<PlainRecord> copy(count);
        for (PlainRecord& r : copy)
        {
            uint32_t length = 0;
            get(p, length);
            r.name.assign(p, length);
            p += length;
            get(p, r.x);
            get(p, r.y);
            get(p, r.z);
            get(p, r.id);
            get(p, r.next);
        }
        benchmark::DoNotOptimize(copy.data());
        state.PauseTiming();
        copy = std::vector<PlainRecord>();
        state.ResumeTiming();
    }
    report(state, graph.plain.size(), bytes.size());
}

// ---- the limit ----

void BM_MemcpyOfTheBytes(benchmark::State& state)
{
    Graph& graph = graphOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    BinaryStream source;
    source.writeObject(graph.set);
    std::vector<char> target(source.getLength());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source._stream.data(), source.getLength());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    report(state, graph.storage.size(), source.getLength());
}

// ---- growth with the number of objects ----

// The scaling series runs on a warm heap: glibc keeps what is freed (blocks up to 32 MiB come from
// the heap too), and the earlier runs the benchmark library makes of each benchmark grow the heap
// before the one that is reported. Registered last: the settings stay for the rest of the program.
void keepHeap()
{
    static const bool kept =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) && mallopt(M_TRIM_THRESHOLD, 1 << 30);
    gWarmHeap = kept;
}

void BM_ScalingBinaryStreamWrite(benchmark::State& state)
{
    keepHeap();
    BM_BinaryStreamWrite(state);
}

void BM_ScalingBinaryStreamRead(benchmark::State& state)
{
    keepHeap();
    BM_BinaryStreamRead(state);
}

void BM_ScalingCerealNumberedRead(benchmark::State& state)
{
    keepHeap();
    BM_CerealNumberedRead(state);
}

constexpr int64_t kMillion = 1000000;

// Second argument: 0 for pointers to random records, 1 for pointers to the next record.
// clang-format off
BENCHMARK(BM_BinaryStreamWrite)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealNumberedWrite)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealIndexWrite)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealSharedWrite)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenWrite)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryStreamRead)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealNumberedRead)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealIndexRead)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealSharedRead)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenRead)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfTheBytes)->ArgsProduct({{kMillion}, {0, 1}})->Unit(benchmark::kMillisecond);
// clang-format on
// Growth with the number of pointers (second argument 1: pointers to neighbours, 0: random
// targets): the time per object should stay about flat with neighbours; random targets add the
// cache misses of reaching far-apart records.
BENCHMARK(BM_ScalingBinaryStreamWrite)
    ->ArgsProduct({{10000, 100000, kMillion}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Name("Scaling/BinaryStreamWrite");
BENCHMARK(BM_ScalingBinaryStreamRead)
    ->ArgsProduct({{10000, 100000, kMillion}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Name("Scaling/BinaryStreamRead");
BENCHMARK(BM_ScalingCerealNumberedRead)
    ->ArgsProduct({{10000, 100000, kMillion}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Name("Scaling/CerealNumberedRead");

} // namespace bench

BENCHMARK_MAIN();
