// Test host of the RenderMan pattern interface: shading contexts, render state and renderer
// context.
#include "mvlRixTestHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace mvl
{
namespace test
{

void* BatchArena::allocate(std::size_t bytes)
{
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    constexpr std::size_t kMinimumBlock = 1 << 16;
    // Rounds the size up to the alignment. With an alignment of 16, for example, 20 bytes become
    // 32.
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    // Moves forward past blocks that lack room. Blocks kept from an earlier batch are reused after
    // reset, and a skipped block is not revisited until the next reset.
    while (_block < _blocks.size() && _blocks[_block].size - _used < bytes)
    {
        ++_block;
        _used = 0;
    }
    if (_block == _blocks.size())
    {
        // Blocks are at least 65536 bytes, so small requests share one block; a larger request
        // gets a block of exactly its own size.
        const std::size_t size = std::max(bytes, kMinimumBlock);
        _blocks.push_back({std::unique_ptr<std::max_align_t[]>(
                               new std::max_align_t[size / sizeof(std::max_align_t)]),
                           size});
        _used = 0;
    }
    void* memory = reinterpret_cast<unsigned char*>(_blocks[_block].data.get()) + _used;
    _used += bytes;
    return memory;
}

// Keeps every block. Memory handed out before the reset is handed out again, so pointers from the
// finished batch must no longer be read.
void BatchArena::reset()
{
    _block = 0;
    _used = 0;
}

void TestRenderState::setAttribute(const std::string& name, const RtColorRGB& value)
{
    // Creates the entry or overwrites it, so setting the same name again replaces both the value
    // and its type.
    Attribute& attribute = _attributes[name];
    attribute.type = k_RixSCColor;
    attribute.count = 1;
    attribute.bytes.resize(sizeof(value));
    std::memcpy(attribute.bytes.data(), &value, sizeof(value));
}

void TestRenderState::setAttribute(const std::string& name, float value)
{
    Attribute& attribute = _attributes[name];
    attribute.type = k_RixSCFloat;
    attribute.count = 1;
    attribute.bytes.resize(sizeof(value));
    std::memcpy(attribute.bytes.data(), &value, sizeof(value));
}

int TestRenderState::GetAttribute(const char* name, void* result, int resultSize,
                                  RixSCType* resultType, int* resultCount) const
{
    // Every query is logged, the failed ones included, before the lookup.
    _queries.push_back({name, resultSize});
    const auto found = _attributes.find(name);
    // An unknown name or a negative size fails with 1, and the type and count outputs are left
    // untouched.
    if (found == _attributes.end() || resultSize < 0)
    {
        if (_scribbleOnFailure && resultSize > 0)
        {
            std::memset(result, 0x7f, static_cast<std::size_t>(resultSize));
        }
        return 1;
    }
    const Attribute& attribute = found->second;
    // Copies at most resultSize bytes, so a buffer smaller than the stored value receives only the
    // start of it.
    std::memcpy(result, attribute.bytes.data(),
                std::min(attribute.bytes.size(), static_cast<std::size_t>(resultSize)));
    if (resultType != nullptr)
    {
        *resultType = attribute.type;
    }
    if (resultCount != nullptr)
    {
        *resultCount = attribute.count;
    }
    return 0;
}

TestShadingContext::TestShadingContext(int pointCount)
{
    // numPts is the base-class point count. The patterns read it, and connect checks against it.
    numPts = pointCount;
}

void TestShadingContext::setUniform(int id, float value)
{
    Binding& binding = _bindings[id];
    // Clearing the binding first ensures that no value of an earlier type or detail is left behind
    // under this id.
    binding = Binding();
    binding.type = k_RixSCFloat;
    binding.detail = k_RixSCUniform;
    binding.floats = {value};
}

void TestShadingContext::setUniform(int id, const RtColorRGB& value)
{
    Binding& binding = _bindings[id];
    binding = Binding();
    binding.type = k_RixSCColor;
    binding.detail = k_RixSCUniform;
    binding.colors = {value};
}

void TestShadingContext::setUniform(int id, const std::string& value)
{
    Binding& binding = _bindings[id];
    binding = Binding();
    binding.type = k_RixSCString;
    binding.detail = k_RixSCUniform;
    binding.text = value;
    // Points into text, which lives in the same map node. The pointer therefore stays valid until
    // this binding is replaced or erased.
    binding.strings = {binding.text.c_str()};
}

void TestShadingContext::connect(int id, std::vector<float> values)
{
    if (values.size() != static_cast<std::size_t>(numPts))
    {
        std::abort(); // a test set-up error
    }
    Binding& binding = _bindings[id];
    binding = Binding();
    binding.type = k_RixSCFloat;
    binding.detail = k_RixSCVarying;
    binding.floats = std::move(values);
}

void TestShadingContext::connect(int id, std::vector<RtColorRGB> values)
{
    if (values.size() != static_cast<std::size_t>(numPts))
    {
        std::abort(); // a test set-up error
    }
    Binding& binding = _bindings[id];
    binding = Binding();
    binding.type = k_RixSCColor;
    binding.detail = k_RixSCVarying;
    binding.colors = std::move(values);
}

void TestShadingContext::unset(int id)
{
    _bindings.erase(id);
}

void TestShadingContext::endBatch()
{
    _evaluations.clear();
    _arena.reset();
}

// The render state is the only service offered, and only once one has been set.
RixInterface* TestShadingContext::GetRixInterface(RixInterfaceId id) const
{
    if (id == k_RixRenderState && _renderState != nullptr)
    {
        return const_cast<RixRenderState*>(_renderState);
    }
    return nullptr;
}

// With -1 nothing ever fails. A positive count goes down by one on each call, and 0 fails. For
// example, after failAllocationsAfter(2) the third call returns null. The overflow check comes
// after the count has already been spent.
void* TestShadingContext::Allocate(std::size_t count, std::size_t size) const
{
    if (_allocationsLeft == 0)
    {
        return nullptr;
    }
    if (_allocationsLeft > 0)
    {
        --_allocationsLeft;
    }
    if (size != 0 && count > SIZE_MAX / size)
    {
        return nullptr;
    }
    return _arena.allocate(count * size);
}

// The returned pointer depends on the binding. A mismatched type, or no binding and no default,
// gives null with InvalidDetail. No binding gives the default as uniform. A connected input is
// returned as varying, whatever the promotion flag says.
template <class T>
RixSCDetail TestShadingContext::evaluate(int id, const T** result, const T* dflt,
                                         bool promoteToVarying) const
{
    _evaluations.push_back({id, promoteToVarying});
    const T* values = dflt;
    RixSCDetail detail = k_RixSCUniform;
    const auto found = _bindings.find(id);
    if (found != _bindings.end())
    {
        const Binding& binding = found->second;
        const std::vector<T>* stored = nullptr;
        if constexpr (std::is_same<T, RtFloat>::value)
        {
            stored = binding.type == k_RixSCFloat ? &binding.floats : nullptr;
        }
        else if constexpr (std::is_same<T, RtColorRGB>::value)
        {
            stored = binding.type == k_RixSCColor ? &binding.colors : nullptr;
        }
        else
        {
            stored = binding.type == k_RixSCString ? &binding.strings : nullptr;
        }
        if (stored == nullptr)
        {
            *result = nullptr;
            return k_RixSCInvalidDetail; // wrong type for this parameter
        }
        values = stored->data();
        detail = binding.detail;
    }
    if (values == nullptr)
    {
        *result = nullptr;
        return k_RixSCInvalidDetail; // unset and no default
    }
    // Copies the single value to all numPts points in the arena. With 5 points, for example, there
    // are five copies. This bypasses the failure counter in Allocate, and it lasts until endBatch.
    if (detail == k_RixSCUniform && promoteToVarying)
    {
        T* promoted =
            static_cast<T*>(_arena.allocate(static_cast<std::size_t>(numPts) * sizeof(T)));
        std::fill(promoted, promoted + numPts, values[0]);
        values = promoted;
        detail = k_RixSCVarying;
    }
    *result = values;
    return detail;
}

// The array index is ignored; every parameter is treated as a scalar.
RixSCDetail TestShadingContext::EvalParam(int id, int, const RtFloat** result, const RtFloat* dflt,
                                          bool promoteToVarying) const
{
    return evaluate(id, result, dflt, promoteToVarying);
}

RixSCDetail TestShadingContext::EvalParam(int id, int, const RtColorRGB** result,
                                          const RtColorRGB* dflt, bool promoteToVarying) const
{
    return evaluate(id, result, dflt, promoteToVarying);
}

RixSCDetail TestShadingContext::EvalParam(int id, int, const RtConstString** result,
                                          const RtConstString* dflt, bool promoteToVarying) const
{
    return evaluate(id, result, dflt, promoteToVarying);
}

} // namespace test
} // namespace mvl
