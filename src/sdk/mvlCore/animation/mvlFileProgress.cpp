// Progress of a file load or save: the private phase tree and the chunked byte transfers.
#include "mvlCore/animation/mvlFileProgressPrivate.h"
#include "mvlCore/system/serialization/mvlByteStream.h"

#include <istream>
#include <ostream>

namespace mvl
{

namespace
{

/// Bytes read or written between two progress steps.
constexpr size_t kChunk = size_t(1) << 16;
/// Steps of the caller's progress for the whole operation.
constexpr unsigned int kSteps = 100;

// Chunks rounded up, with at least one so that an empty transfer still gets a step, and at most
// 0xFFFFFF. For example, 0 bytes gives 1, 65536 gives 1 and 65537 gives 2.
unsigned int chunkCount(size_t bytes)
{
    size_t chunks = (bytes + kChunk - 1) / kChunk;
    return chunks == 0 ? 1 : chunks > 0xFFFFFFu ? 0xFFFFFFu : static_cast<unsigned int>(chunks);
}

} // namespace

FileProgress::FileProgress(Progress* progress) : _progress(progress)
{
    // The private phase tree exists only with a caller's progress and takes its name; the other
    // methods rely on this pairing of _progress and _phases.
    if (_progress != nullptr)
        _phases = new Progress(progress->getName().c_str());
}

FileProgress::~FileProgress()
{
    // Ends the caller's progress when neither succeed() nor fail() ran after start().
    if (_started && !_finished)
        fail("aborted");
    if (_phases)
        _phases->removeListener(this);
}

size_t FileProgress::addPhase(const char* name, unsigned int weight)
{
    if (!_phases)
        return 0;
    // The returned index is the child's position, so callers that add phases in enum order can
    // address them by the enum values.
    _phases->addChild(new Progress(name), weight);
    return _phases->getChildCount() - 1;
}

void FileProgress::start()
{
    if (_progress == nullptr)
        return;
    _started = true;
    // The caller's progress always runs on kSteps (100) steps, whatever the phases' weights.
    _progress->setMaximum(kSteps);
    _progress->start();
    // The listener is attached before the tree starts, so every rise of the phases reaches
    // onProgressEvent.
    _phases->addListener(this);
    _phases->start();
}

Progress* FileProgress::phase(size_t i) const
{
    // Without a progress, _started stays false, so the null _phases is never dereferenced here.
    if (!_started || _finished || i >= _phases->getChildCount())
        return nullptr;
    return _phases->getChild(i).get();
}

void FileProgress::complete(size_t i)
{
    Progress* progress = phase(i);
    // A phase that already succeeded is left alone, so completing it twice reports nothing new.
    if (progress == nullptr ||
        progress->getCurrentEvent().getType() == ProgressEvent::Type::Succeeded)
        return;
    // A skipped phase is started first so that its success follows a start.
    if (!progress->isRunning())
        progress->start();
    progress->success();
}

void FileProgress::message(const char* text)
{
    if (_started && !_finished)
        _progress->message(text);
}

void FileProgress::succeed()
{
    if (!_started || _finished)
        return;
    // The listener is removed before the tree succeeds, so its closing events are not forwarded;
    // the caller's progress is ended directly instead.
    _finished = true;
    _phases->removeListener(this);
    _phases->success();
    _progress->success();
}

void FileProgress::fail(const char* text)
{
    if (!_started || _finished)
        return;
    _finished = true;
    _phases->removeListener(this);
    _phases->failure(text);
    _progress->failure(text);
}

void FileProgress::onProgressEvent(const ProgressEvent& event)
{
    if (event.getType() != ProgressEvent::Type::Progressed)
        return;
    // The phases' share of the caller's steps; only rises are passed on.
    const uint32_t target = ceilOfShare(event.getDone(), event.getTodo(), _progress->getMaximum());
    const uint32_t current = _progress->getCurrent();
    // The caller's progress only rises. With current 40, a target of 37 changes nothing and a
    // target of 45 adds 5.
    if (target > current)
        *_progress += static_cast<int>(target - current);
}

void LoadPhases::start(FileProgress& progress)
{
    // Weights 3, 4, 2, 1 (sum 10), in the order of LoadPhases::Value.
    progress.addPhase("read", 3);
    progress.addPhase("parse", 4);
    progress.addPhase("convert", 2);
    progress.addPhase("finish", 1);
    progress.start();
}

void SavePhases::start(FileProgress& progress)
{
    // Weights 2, 4, 3, in the order of SavePhases::Value.
    progress.addPhase("convert", 2);
    progress.addPhase("pack", 4);
    progress.addPhase("write", 3);
    progress.start();
}

bool readBytes(std::istream& in, ByteStream& bytes, size_t expected, Progress* progress)
{
    ProgressScope scope(progress, chunkCount(expected));
    char buffer[kChunk];
    bool reserved = false;
    while (in)
    {
        // Every pass steps the scope, including the final short or empty read that ends the loop.
        in.read(buffer, sizeof(buffer));
        const size_t n = static_cast<size_t>(in.gcount());
        // Room for the expected size only once a full chunk came: a size the system reports for
        // something that cannot be read (a directory) is never allocated.
        if (!reserved && n == sizeof(buffer) && expected > n)
            bytes.reserve(bytes.size() + expected);
        // Set after the first read whatever it returned, so only the first chunk can trigger the
        // reservation. For example, expected 200000 with a full first chunk reserves room for
        // 200000 more bytes.
        reserved = true;
        bytes.write(buffer, n);
        scope.step();
    }
    // A short read sets both eof and fail; failing without eof means the stream broke before its
    // end.
    if (!in.eof())
    {
        scope.fail("read error");
        return false;
    }
    scope.succeed();
    return true;
}

bool writeBytes(const ByteStream& bytes, std::ostream& out, Progress* progress)
{
    const size_t total = bytes.remaining();
    ProgressScope scope(progress, chunkCount(total));
    const char* data = bytes.readPointer();
    // The loop stops at the first failed write. For example, 70000 bytes go out as 65536 and 4464
    // in two steps, matching chunkCount.
    for (size_t offset = 0; offset < total && out; offset += kChunk)
    {
        const size_t n = total - offset < kChunk ? total - offset : kChunk;
        out.write(data + offset, static_cast<std::streamsize>(n));
        scope.step();
    }
    if (!out)
    {
        scope.fail("write error");
        return false;
    }
    scope.succeed();
    return true;
}

} // namespace mvl
