// Progress: a tree of progress counters whose events reach registered listeners.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/containers/mvlSmartPointer.h"
#include "mvlCore/system/time/mvlEvent.h"
#include "mvlCore/system/time/mvlTimer.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>
#include <utility>

namespace mvl
{

class Progress;

/// done / todo as a float, 0 when todo is 0.
inline float progressRatio(uint32_t done, uint32_t todo)
{
    return todo == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(todo);
}
/// ceil(done x scale / todo) in exact integer arithmetic, 0 when todo is 0. Float arithmetic
/// would round 3 / 10 x 100 up to 31.
MVL_API uint32_t ceilOfShare(uint32_t done, uint32_t todo, uint32_t scale);

/// What happened to a progress, with its state when it happened.
class MVL_API ProgressEvent : public Event<Progress>
{
public:
    struct Type
    {
        enum Value
        {
            Reset = 0,
            Started = 1,
            Progressed = 2,
            Message = 3,
            Succeeded = 4,
            Failed = 5
        };
    };

    ProgressEvent(Progress* source, Type::Value type) : Event<Progress>(source, type) {}

    Type::Value getType() const { return static_cast<Type::Value>(_type); }
    /// The progress's name.
    const MvlString& getName() const { return _name; }
    /// Seconds elapsed since the progress started.
    double getElapsedTime() const { return _elapsedTime; }
    uint32_t getDone() const { return _done; }
    uint32_t getTodo() const { return _todo; }
    /// The text of a Message or Failed event; empty otherwise.
    const MvlString& getMessage() const { return _message; }
    /// done / todo, 0 when todo is 0.
    float getProgress() const { return progressRatio(_done, _todo); }
    /// ceil(done x 100 / todo), 0 when todo is 0.
    unsigned int getProgressPercentage() const { return _percentage; }

private:
    friend class Progress;

    MvlString _name;
    double _elapsedTime = 0.0;
    uint32_t _done = 0;
    uint32_t _todo = 0;
    uint32_t _percentage = 0; // of _done and _todo, kept for the comparisons of every update
    MvlString _message;
};

/// Receives the events of the progresses it listens to.
class MVL_API IProgressListener
{
public:
    virtual ~IProgressListener();
    /// Called for every event, on the thread that drives the progress. The event is the
    /// progress's own and changes with its next event: copy what you keep.
    virtual void onProgressEvent(const ProgressEvent& event) = 0;
};

/// A named progress counter in a tree. Its own work counts steps (current out of maximum); each
/// child counts as its weight in steps, in proportion to the child's own progress. Listeners
/// hear of the start, of every rise of at least one percent, of messages, and of the success or
/// failure; a parent hears of its children's rises before their own listeners do, and receives
/// their start, success and failure as messages. Owned through SmartPointer<Progress>. No
/// locking: one thread drives a tree at a time. See system/time/README.md.
class MVL_API Progress : public EventSource<IProgressListener, ProgressEvent>,
                         public ReferenceCounter
{
public:
    /// A root progress in the Reset state.
    explicit Progress(const char* name);
    ~Progress() override;

    /// Appends child with its weight, adds the weight to the total, and becomes its parent. The
    /// child must not be null, this progress or one of its ancestors (fatal assertion).
    void addChild(SmartPointer<Progress> child, unsigned int weight);

    /// Declares the number of steps of this progress's own work: the maximum becomes
    /// max(steps, current), so that progress reads current / steps from the start. Without it
    /// the maximum is only the largest current reached.
    void setMaximum(unsigned int steps);

    /// Starts (again): starts the parent first when it is not running and sends it this
    /// progress's name as a message; the current count restarts at 0; listeners get Started.
    void start();
    /// Changes the current count by n (never below 0) and tells listeners of a rise.
    Progress& operator+=(int n);
    Progress& operator-=(int n);
    Progress& operator++() { return *this += 1; }
    Progress& operator--() { return *this -= 1; }
    /// Postfix forms; they return the count before the change.
    uint32_t operator++(int);
    uint32_t operator--(int);

    /// Sends text to the listeners (and "name : text" to the parent).
    void message(const char* text);
    /// Succeeds every running child, completes the count (a progress without any step counts
    /// one) and sends Succeeded; the parent gets "name succeeded".
    void success();
    /// Fails every running child with text and sends Failed with text; the parent gets
    /// "name failed".
    void failure(const char* text);
    /// Back to Reset: forgets the parent (whose entry for this progress is emptied, keeping its
    /// weight) and releases the children; counts become 0 and the timer stops. Listeners stay.
    /// When the parent held the last reference, this progress is deleted once reset returns.
    void reset();

    /// total + maximum.
    uint32_t getTodo() const { return _total + _maximum; }
    uint32_t getDone() const { return _done; }
    /// done / todo, 0 when todo is 0.
    float getProgress() const { return progressRatio(_done, getTodo()); }
    /// ceil(done x 100 / todo), 0 when todo is 0.
    unsigned int getProgressPercentage() const { return ceilOfShare(_done, getTodo(), 100); }
    /// True after start() until success() or failure() (Started, Progressed and Message).
    bool isRunning() const;

    const MvlString& getName() const { return _name; }
    Progress* getParent() const { return _parent; }
    uint32_t getCurrent() const { return _current; }
    uint32_t getMaximum() const { return _maximum; }
    /// Sum of the children's weights.
    uint32_t getTotal() const { return _total; }
    size_t getChildCount() const { return _children.size(); }
    /// The child of entry i (null once that child was reset) and its weight.
    const SmartPointer<Progress>& getChild(size_t i) const { return _children[i].second; }
    unsigned int getChildWeight(size_t i) const { return _children[i].first; }
    /// The last event made (the one listeners heard last, or the Reset event).
    const ProgressEvent& getCurrentEvent() const { return *_currentEvent; }
    /// Seconds since start(); 0 when stopped.
    double getElapsedTime() const { return _timer.getTime(); }

private:
    void addSteps(int64_t n);
    void updateDone();
    void notifyProgressChange();
    // Makes the current event of the given type from the present state.
    void makeEvent(ProgressEvent::Type::Value type, const char* text);
    void sendEvent(ProgressEvent::Type::Value type, const char* text);
    void messageParent(const char* suffix, const char* text);

    Progress* _parent = nullptr;
    Array<std::pair<unsigned int, SmartPointer<Progress>>> _children;
    MvlString _name;
    uint32_t _current = 0;
    uint32_t _maximum = 0;
    uint32_t _total = 0;
    Timer _timer;
    uint32_t _done = 0;
    ProgressEvent* _currentEvent;
};

/// Drives an optional progress through one operation, so that a long operation reports progress
/// without testing for a null progress at every step: every call does nothing when the progress
/// is null. The constructor declares the steps and starts; the destructor reports a failure with
/// the text "aborted" unless succeed() or fail() was called (an early return).
class MVL_API ProgressScope
{
public:
    ProgressScope(Progress* progress, unsigned int steps);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    /// Counts n more steps done.
    void step(int n = 1);
    void message(const char* text);
    void succeed();
    void fail(const char* text);
    Progress* get() const { return _progress; }

private:
    Progress* _progress;
    bool _finished = false;
};

} // namespace mvl
