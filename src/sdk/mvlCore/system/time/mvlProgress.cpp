// Progress tree: counts, weighted children and event delivery.
#include "mvlCore/system/time/mvlProgress.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

uint32_t ceilOfShare(uint32_t done, uint32_t todo, uint32_t scale)
{
    if (todo == 0)
        return 0;
    return static_cast<uint32_t>((static_cast<uint64_t>(done) * scale + todo - 1) / todo);
}

IProgressListener::~IProgressListener() = default;

// The event object is made once here and reused for every later event. makeEvent fills it with the
// Reset state, so getCurrentEvent has something to return from the start. The timer counts in
// seconds (1 unit per second).
Progress::Progress(const char* name)
    : EventSource(&IProgressListener::onProgressEvent), _name(name), _timer(1),
      _currentEvent(new ProgressEvent(this, ProgressEvent::Type::Reset))
{
    makeEvent(ProgressEvent::Type::Reset, nullptr);
}

Progress::~Progress()
{
    // Only children that still name this progress as parent are cleared: a child added to another
    // progress since then keeps its new parent.
    for (auto& entry : _children)
        if (entry.second && entry.second->_parent == this)
            entry.second->_parent = nullptr;
    delete _currentEvent;
}

void Progress::addChild(SmartPointer<Progress> child, unsigned int weight)
{
    MVL_ASSERT(child);
    // Walks from this progress up through its parents; finding the child among them means the tree
    // would gain a cycle.
    for (const Progress* ancestor = this; ancestor != nullptr; ancestor = ancestor->_parent)
        MVL_ASSERT_MSG(ancestor != child.get(), "progress '%s' would become its own descendant",
                       child->_name.c_str());
    child->_parent = this;
    _children.emplace_back(weight, std::move(child));
    _total += weight;
}

void Progress::setMaximum(unsigned int steps)
{
    // The maximum never drops below the current count: with current 7, setMaximum(5) leaves
    // maximum 7.
    _maximum = steps > _current ? steps : _current;
    notifyProgressChange();
}

void Progress::start()
{
    // The chain of parents is started first, since updateDone of a stopped parent does nothing and
    // the child's rises would not count there.
    if (_parent != nullptr)
    {
        if (!_parent->isRunning())
            _parent->start();
        _parent->message(_name.c_str());
    }
    // The count restarts before the Started event is made, so that a progress started again
    // after it completed reports its rises anew instead of comparing them with its old 100%.
    _timer.start();
    _current = 0;
    _currentEvent->_type = ProgressEvent::Type::Started;
    // Runs after the type becomes Started, because updateDone returns early while not running.
    // sendEvent then stores the percentage that notifyProgressChange compares with.
    updateDone();
    sendEvent(ProgressEvent::Type::Started, nullptr);
    notifyProgressChange();
}

void Progress::addSteps(int64_t n)
{
    // Summed in 64 bits, then clamped to 0 .. UINT32_MAX. Only a rise lifts the maximum: current
    // 9, maximum 10 and n 5 give current 14 and maximum 14, while going down leaves the maximum as
    // it was.
    int64_t value = static_cast<int64_t>(_current) + n;
    if (value < 0)
        _current = 0;
    else
    {
        _current = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
        _maximum = _current > _maximum ? _current : _maximum;
    }
    notifyProgressChange();
}

Progress& Progress::operator+=(int n)
{
    addSteps(n);
    return *this;
}

Progress& Progress::operator-=(int n)
{
    // n is widened before it is negated, so INT_MIN does not overflow.
    addSteps(-static_cast<int64_t>(n));
    return *this;
}

uint32_t Progress::operator++(int)
{
    uint32_t before = _current;
    addSteps(1);
    return before;
}

uint32_t Progress::operator--(int)
{
    uint32_t before = _current;
    addSteps(-1);
    return before;
}

void Progress::updateDone()
{
    if (!isRunning())
        return;
    uint32_t done = _current;
    for (const auto& entry : _children)
        if (entry.second)
            done += ceilOfShare(entry.second->_done, entry.second->getTodo(), entry.first);
    _done = done;
}

void Progress::notifyProgressChange()
{
    updateDone();
    // Whether ceil(100 done / todo) rose above the percentage listeners last heard, p: that is
    // 100 done > p todo, without a division.
    if (static_cast<uint64_t>(_done) * 100 <=
        static_cast<uint64_t>(_currentEvent->_percentage) * getTodo())
        return;
    if (_parent != nullptr)
        _parent->notifyProgressChange();
    sendEvent(ProgressEvent::Type::Progressed, nullptr);
}

void Progress::message(const char* text)
{
    if (text == nullptr)
        text = "";
    // The parent hears "name : text" before this progress's own listeners get the Message event.
    messageParent(" : ", text);
    sendEvent(ProgressEvent::Type::Message, text);
}

void Progress::success()
{
    // Indexes, not iterators: a listener may add children while they succeed.
    for (size_t i = 0; i < _children.size(); ++i)
    {
        // The local reference keeps the child alive through its success, even if a listener
        // empties its entry by resetting it.
        SmartPointer<Progress> child = _children[i].second;
        if (child && child->isRunning())
            child->success();
    }
    messageParent(" succeeded", "");
    if (getTodo() == 0)
        _maximum = 1; // a progress without steps counts as one, so that success reads 100%
    _current = _maximum;
    // Runs while this progress still counts as running, so _done is recomputed before the
    // Succeeded event stops it. The children were completed above and each adds its full weight.
    notifyProgressChange();
    sendEvent(ProgressEvent::Type::Succeeded, nullptr);
}

void Progress::failure(const char* text)
{
    if (text == nullptr)
        text = "";
    for (size_t i = 0; i < _children.size(); ++i)
    {
        SmartPointer<Progress> child = _children[i].second;
        if (child && child->isRunning())
            child->failure(text);
    }
    // Unlike success, the counts are left as they are, so the Failed event reports the share
    // reached.
    messageParent(" failed", "");
    sendEvent(ProgressEvent::Type::Failed, text);
}

void Progress::reset()
{
    // The parent's entry may hold the last reference: keep this progress alive until the end.
    SmartPointer<Progress> keepAlive;
    if (_parent != nullptr)
    {
        keepAlive = this;
        for (auto& entry : _parent->_children)
            if (entry.second == this)
            {
                entry.second.reset();
                break;
            }
        _parent = nullptr;
    }
    for (auto& entry : _children)
        if (entry.second && entry.second->_parent == this)
            entry.second->_parent = nullptr;
    Array<std::pair<unsigned int, SmartPointer<Progress>>> released;
    released.swap(_children); // released (and maybe deleted) once the state below is clean
    _current = 0;
    _maximum = 0;
    _total = 0;
    _done = 0;
    _timer.stop();
    // makeEvent, not sendEvent: the event is rebuilt, but listeners are not told of the reset.
    makeEvent(ProgressEvent::Type::Reset, nullptr);
}

bool Progress::isRunning() const
{
    ProgressEvent::Type::Value type = _currentEvent->getType();
    return type == ProgressEvent::Type::Started || type == ProgressEvent::Type::Progressed ||
           type == ProgressEvent::Type::Message;
}

void Progress::makeEvent(ProgressEvent::Type::Value type, const char* text)
{
    ProgressEvent& event = *_currentEvent;
    event._type = type;
    event._name = _name;
    event._elapsedTime = _timer.getTime();
    event._done = _done;
    event._todo = getTodo();
    // Stored on every event made, not only on Progressed events. It is the threshold that
    // notifyProgressChange compares against next.
    event._percentage = ceilOfShare(event._done, event._todo, 100);
    event._message = text != nullptr ? text : "";
}

void Progress::sendEvent(ProgressEvent::Type::Value type, const char* text)
{
    makeEvent(type, text);
    notify(*_currentEvent);
}

void Progress::messageParent(const char* suffix, const char* text)
{
    if (_parent == nullptr)
        return;
    // Builds name, suffix, then text, e.g. "load : reading" or "load succeeded".
    MvlString line(_name);
    line += suffix;
    line += text;
    _parent->message(line.c_str());
}

ProgressScope::ProgressScope(Progress* progress, unsigned int steps) : _progress(progress)
{
    if (_progress == nullptr)
        return;
    // The maximum is declared before start, so that the Started event already reads current /
    // steps.
    _progress->setMaximum(steps);
    _progress->start();
}

ProgressScope::~ProgressScope()
{
    // Reached when the scope ends without succeed() or fail(); with a null progress it only marks
    // the scope finished.
    if (!_finished)
        fail("aborted");
}

void ProgressScope::step(int n)
{
    if (_progress != nullptr)
        *_progress += n;
}

void ProgressScope::message(const char* text)
{
    if (_progress != nullptr)
        _progress->message(text);
}

void ProgressScope::succeed()
{
    _finished = true;
    if (_progress != nullptr)
        _progress->success();
}

void ProgressScope::fail(const char* text)
{
    _finished = true;
    if (_progress != nullptr)
        _progress->failure(text);
}

} // namespace mvl
