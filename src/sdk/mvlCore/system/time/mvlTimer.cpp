// Timer on the monotonic clock.
#include "mvlCore/system/time/mvlTimer.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{
namespace
{

constexpr uint32_t kNanosecondsPerSecond = 1000000000u;

} // namespace

// The unit length in nanoseconds is derived once: 1000 units per second gives 1000000 ns. A zero
// rate yields 0 before the assertion, so the initializer never divides by zero.
Timer::Timer(unsigned int unitsPerSecond)
    : _unitsPerSecond(unitsPerSecond),
      _nanosecondsPerUnit(unitsPerSecond != 0 ? kNanosecondsPerSecond / unitsPerSecond : 0)
{
    MVL_ASSERT(unitsPerSecond > 0 && unitsPerSecond <= kNanosecondsPerSecond);
}

Timer::~Timer() = default;

void Timer::start()
{
    if (_started)
        stop();
    clock_gettime(CLOCK_MONOTONIC, &_startTime);
    _started = true;
}

double Timer::stop()
{
    double time = getTime();
    _started = false;
    return time;
}

double Timer::getTime() const
{
    if (!_started)
        return 0.0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are subtracted separately in 64 bits, and a negative nanosecond part
    // is made up by the seconds. From 1.9 s to 3.1 s: 2 x 1e9 - 800000000 = 1.2e9 ns.
    int64_t elapsed = (static_cast<int64_t>(now.tv_sec) - _startTime.tv_sec) *
                          static_cast<int64_t>(kNanosecondsPerSecond) +
                      (now.tv_nsec - _startTime.tv_nsec);
    return static_cast<double>(elapsed) / static_cast<double>(_nanosecondsPerUnit);
}

} // namespace mvl
