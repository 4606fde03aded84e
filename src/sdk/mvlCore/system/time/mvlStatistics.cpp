// Statistics of a set of floats.
#include "mvlCore/system/time/mvlStatistics.h"

#include <cmath>

namespace mvl
{

void Statistics::addValues(const PODArray<float>& values)
{
    // Appended one by one in the given order, which the float sums below follow.
    for (float value : values)
        _values.push_back(value);
}

float Statistics::getMin() const
{
    if (_values.empty())
        return 0.0f;
    float result = _values[0];
    for (float value : _values)
        result = value < result ? value : result;
    return result;
}

float Statistics::getMax() const
{
    if (_values.empty())
        return 0.0f;
    float result = _values[0];
    for (float value : _values)
        result = value > result ? value : result;
    return result;
}

float Statistics::getArithmeticMean() const
{
    if (_values.empty())
        return 0.0f;
    float sum = 0.0f;
    for (float value : _values)
        sum += value;
    // Summed in float in insertion order, so the rounding depends on that order.
    return sum / static_cast<float>(_values.size());
}

float Statistics::getVariance() const
{
    if (_values.empty())
        return 0.0f;
    float sumOfSquares = 0.0f;
    for (float value : _values)
        sumOfSquares += value * value;
    float mean = getArithmeticMean();
    // E[x^2] - mean^2. For the values 1, 2 and 3 this gives 14/3 - 4, about 0.667.
    float variance = sumOfSquares / static_cast<float>(_values.size()) - mean * mean;
    return variance > 0.0f ? variance : 0.0f;
}

float Statistics::getStandardDeviation() const
{
    if (_values.empty())
        return 0.0f;
    float mean = getArithmeticMean();
    float sum = 0.0f;
    for (float value : _values)
        sum += (value - mean) * (value - mean);
    // A second pass over the squared deviations from the mean. The values 1, 2 and 3 give
    // sqrt(2/3), about 0.816.
    return std::sqrt(sum / static_cast<float>(_values.size()));
}

} // namespace mvl
