// Timer: elapsed wall-clock time in a chosen unit.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstdint>
#include <ctime>

namespace mvl
{

/// Measures the time elapsed since start() in units of 1 / unitsPerSecond seconds (1000 for
/// milliseconds, 1 for seconds). Reads a monotonic clock, so a change of the system time never
/// makes a measure negative. One thread at a time.
class MVL_API Timer
{
public:
    /// A stopped timer. unitsPerSecond lies in 1 .. 1000000000 (fatal assertion otherwise).
    explicit Timer(unsigned int unitsPerSecond);
    virtual ~Timer();

    /// Starts (again, from now, when running).
    virtual void start();
    /// Returns getTime() and stops; 0 when already stopped.
    virtual double stop();

    /// Time elapsed since start(), in units; 0 when stopped.
    double getTime() const;
    bool isStarted() const { return _started; }
    unsigned int getUnitsPerSecond() const { return _unitsPerSecond; }

private:
    uint32_t _unitsPerSecond;
    uint32_t _nanosecondsPerUnit;
    bool _started = false;
    timespec _startTime{};
};

} // namespace mvl
