// Progress of a file load or save: weighted phases reported to the caller's optional progress.
#pragma once

#include "mvlCore/system/containers/mvlSmartPointer.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <cstddef>
#include <iosfwd>

namespace mvl
{

class ByteStream;

/// Drives a caller's optional progress through the weighted phases of one file operation. The
/// phases are children of a private progress tree, whose rises reach the caller's progress as its
/// own steps: the caller's progress gets neither a child nor a listener of the operation, and
/// after it is only started, raised and ended with a success (at 1) or a failure. A nested
/// operation receives a phase's progress. Every call does nothing without a progress.
class FileProgress : private IProgressListener
{
public:
    /// Nothing is reported before start().
    explicit FileProgress(Progress* progress);
    /// Fails with "aborted" when started and not finished, then releases the phases.
    ~FileProgress() override;
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    /// Adds a phase worth `weight` (before start()); its index.
    size_t addPhase(const char* name, unsigned int weight);
    /// Starts the caller's progress.
    void start();
    /// The progress of phase i, for the code that drives it (a ProgressScope or a nested
    /// operation); null without a progress.
    Progress* phase(size_t i) const;
    /// Phase i done: started when it was not, then succeeded (a phase passed over counts done).
    void complete(size_t i);
    void message(const char* text);
    /// Completes the caller's progress.
    void succeed();
    void fail(const char* text);

private:
    void onProgressEvent(const ProgressEvent& event) override;

    Progress* _progress;
    SmartPointer<Progress> _phases;
    bool _started = false;
    bool _finished = false;
};

/// The phases of a file load (names and weights), added in this order.
struct LoadPhases
{
    enum Value
    {
        Read,    // the bytes or the document
        Parse,   // the object of the file's version
        Convert, // from an older version to the current one
        Finish,  // the checks and repairs after the read
        Count
    };
    /// Adds the four phases to `progress` and starts it.
    static void start(FileProgress& progress);
};

/// The phases of a file save, added in this order.
struct SavePhases
{
    enum Value
    {
        Convert, // to the older version asked for
        Pack,    // the object into bytes or a document
        Write,   // the bytes or the document to the file
        Count
    };
    static void start(FileProgress& progress);
};

/// Appends what is left in `in` to `bytes` in chunks, counting them on `progress` (which may be
/// null) against `expected` bytes; false when the stream failed before its end.
bool readBytes(std::istream& in, ByteStream& bytes, size_t expected, Progress* progress);
/// Writes the bytes from the read position on to `out` in chunks counted on `progress`; false
/// when `out` failed.
bool writeBytes(const ByteStream& bytes, std::ostream& out, Progress* progress);

} // namespace mvl
