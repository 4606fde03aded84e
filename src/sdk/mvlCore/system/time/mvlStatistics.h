// Statistics: minimum, maximum, mean, variance and standard deviation of a set of floats.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <cstddef>

namespace mvl
{

/// A set of float values and its usual statistics, computed in float arithmetic in the order the
/// values were added (the same bits on every machine). Every statistic of an empty set is 0.
class MVL_API Statistics
{
public:
    void addValue(float value) { _values.push_back(value); }
    void addValues(const PODArray<float>& values);
    void clear() { _values.clear(); }

    size_t getCount() const { return _values.size(); }
    const PODArray<float>& getValues() const { return _values; }

    float getMin() const;
    float getMax() const;
    /// Sum / count.
    float getArithmeticMean() const;
    /// Population variance, (sum of squares) / count - mean^2, never below 0 (the difference of
    /// two rounded terms can fall just below 0 for equal values).
    float getVariance() const;
    /// sqrt(sum((x - mean)^2) / count), computed in a second pass over the values, so it may
    /// differ from sqrt(getVariance()) in the last bits.
    float getStandardDeviation() const;

private:
    PODArray<float> _values;
};

} // namespace mvl
