// Test host of the RenderMan pattern interface: shading contexts, render state and renderer
// context.
#pragma once

#include "mvlRixInterface.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mvl
{
namespace test
{

/// Bump allocator for the memory of one batch. Blocks are kept across `reset` and reused.
class BatchArena
{
public:
    /// `bytes` of memory aligned for any scalar type, valid until `reset`.
    void* allocate(std::size_t bytes);
    void reset();

private:
    struct Block
    {
        std::unique_ptr<std::max_align_t[]> data;
        std::size_t size;
    };
    std::vector<Block> _blocks;
    std::size_t _block = 0;
    std::size_t _used = 0;
};

/// Primitive attributes answered by the render-state query. One per thread (the query log is not
/// synchronised).
class TestRenderState final : public RixRenderState
{
public:
    /// One attribute query as the pattern made it.
    struct Query
    {
        std::string name;
        int resultSize;
    };

    void setAttribute(const std::string& name, const RtColorRGB& value);
    void setAttribute(const std::string& name, float value);
    /// Makes every failing query scribble over the caller's result before it reports failure,
    /// as a careless renderer might.
    void setScribbleOnFailure(bool scribble) { _scribbleOnFailure = scribble; }

    const std::vector<Query>& queries() const { return _queries; }
    void clearQueries() { _queries.clear(); }

    int GetVersion() const override { return 1; }
    int GetAttribute(const char* name, void* result, int resultSize, RixSCType* resultType,
                     int* resultCount) const override;

private:
    struct Attribute
    {
        RixSCType type;
        int count;
        std::vector<unsigned char> bytes;
    };
    std::map<std::string, Attribute> _attributes;
    bool _scribbleOnFailure = false;
    mutable std::vector<Query> _queries;
};

/// One batch of shading points with the parameter values a renderer would evaluate: each input is
/// unset (the pattern's default), uniform, or connected (one value per point). Records every
/// evaluation the pattern asks for. Used by one thread at a time, like a renderer's context.
class TestShadingContext final : public RixShadingContext
{
public:
    /// One parameter evaluation as the pattern asked for it.
    struct Evaluation
    {
        int id;
        bool promoteToVarying;
    };

    explicit TestShadingContext(int pointCount);

    void setUniform(int id, float value);
    void setUniform(int id, const RtColorRGB& value);
    void setUniform(int id, const std::string& value);
    /// Connects input `id` to an upstream node giving one value per point (numPts values).
    void connect(int id, std::vector<float> values);
    void connect(int id, std::vector<RtColorRGB> values);
    void unset(int id);

    /// Render-state service handed out by GetRixInterface, or null for none.
    void setRenderState(const RixRenderState* renderState) { _renderState = renderState; }
    /// Makes every allocation after the first `count` ones fail (-1: never fail).
    void failAllocationsAfter(int count) { _allocationsLeft = count; }

    const std::vector<Evaluation>& evaluations() const { return _evaluations; }
    /// Forgets the evaluation log and frees the memory the patterns allocated (ends the batch).
    void endBatch();

    RixInterface* GetRixInterface(RixInterfaceId id) const override;
    void* Allocate(std::size_t count, std::size_t size) const override;
    RixSCDetail EvalParam(int id, int arrayIndex, const RtFloat** result, const RtFloat* dflt,
                          bool promoteToVarying) const override;
    RixSCDetail EvalParam(int id, int arrayIndex, const RtColorRGB** result, const RtColorRGB* dflt,
                          bool promoteToVarying) const override;
    RixSCDetail EvalParam(int id, int arrayIndex, const RtConstString** result,
                          const RtConstString* dflt, bool promoteToVarying) const override;

private:
    struct Binding
    {
        RixSCType type = k_RixSCInvalidType;
        RixSCDetail detail = k_RixSCInvalidDetail;
        std::vector<float> floats;
        std::vector<RtColorRGB> colors;
        std::string text;
        std::vector<RtConstString> strings; // one pointer into `text`
    };

    template <class T>
    RixSCDetail evaluate(int id, const T** result, const T* dflt, bool promoteToVarying) const;

    std::map<int, Binding> _bindings;
    const RixRenderState* _renderState = nullptr;
    mutable int _allocationsLeft = -1;
    mutable BatchArena _arena;
    mutable std::vector<Evaluation> _evaluations;
};

/// Renderer context passed to Init and Finalize; offers no services.
class TestRixContext final : public RixContext
{
public:
    RixInterface* GetRixInterface(RixInterfaceId) const override { return nullptr; }
};

} // namespace test
} // namespace mvl
