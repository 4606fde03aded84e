// Event and EventSource: a typed event from a source object, and the listener list that
// receives it.
#pragma once

#include "mvlCore/system/containers/mvlArray.h"

#include <cstddef>

namespace mvl
{

/// Base of the events a Source sends: the source and a type number the derived event names.
template <typename Source> class Event
{
public:
    Event(Source* source, int type) : _source(source), _type(type) {}
    virtual ~Event() = default;

    Source* getSource() const { return _source; }

protected:
    Source* _source;
    int _type;
};

/// A list of listeners and the listener operation each event is passed to. Every event reaches
/// every listener in the order they were added. Listeners are not owned: remove one before it is
/// destroyed. A listener may add or remove listeners (itself included) while it receives an
/// event: a removed listener hears nothing more, an added one hears from the next event on.
template <typename Listener, typename EventType> class EventSource
{
public:
    using Notification = void (Listener::*)(const EventType&);

    explicit EventSource(Notification notification) : _notification(notification) {}
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    /// Appends listener; false (and nothing changed) when it is null or already listening.
    bool addListener(Listener* listener)
    {
        if (listener == nullptr || findListener(listener) != kNotFound)
            return false;
        _listeners.push_back(listener);
        return true;
    }
    /// Removes listener; false when it was not listening.
    bool removeListener(Listener* listener)
    {
        size_t index = findListener(listener);
        if (index == kNotFound)
            return false;
        if (_notifyDepth > 0)
            _listeners[index] = nullptr; // dropped once the event has reached everyone
        else
            _listeners.erase(_listeners.begin() + index);
        return true;
    }
    bool hasListener(const Listener* listener) const { return findListener(listener) != kNotFound; }
    size_t getListenerCount() const
    {
        size_t count = 0;
        for (Listener* listener : _listeners)
            count += listener != nullptr;
        return count;
    }

protected:
    ~EventSource() = default;

    /// Passes event to every listener, in order.
    void notify(const EventType& event)
    {
        if (_listeners.empty())
            return;
        ++_notifyDepth;
        const size_t count = _listeners.size();
        for (size_t i = 0; i < count; ++i)
            if (Listener* listener = _listeners[i])
                (listener->*_notification)(event);
        if (--_notifyDepth == 0)
            compact();
    }

private:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    size_t findListener(const Listener* listener) const
    {
        for (size_t i = 0; i < _listeners.size(); ++i)
            if (listener != nullptr && _listeners[i] == listener)
                return i;
        return kNotFound;
    }
    void compact()
    {
        size_t kept = 0;
        for (size_t i = 0; i < _listeners.size(); ++i)
            if (_listeners[i] != nullptr)
                _listeners[kept++] = _listeners[i];
        _listeners.resize(kept);
    }

    PODArray<Listener*> _listeners;
    Notification _notification;
    unsigned int _notifyDepth = 0;
};

} // namespace mvl
