// Demo host: sets up the library the way a host does, with an allocator of its own, and reports
// what the library offers.
#include "mvlCore/mvlCore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

/// The host's allocator: the C heap, with a count of the blocks the library holds.
class HostAllocator : public mvl::MemoryAllocator
{
public:
    void* allocate(size_t size, size_t align, unsigned int) override
    {
        if (align < alignof(std::max_align_t))
            align = alignof(std::max_align_t);
        void* block = aligned_alloc(align, (size + align - 1) / align * align);
        if (block != nullptr)
        {
            _blocks.fetch_add(1, std::memory_order_relaxed);
            _taken.fetch_add(1, std::memory_order_relaxed);
        }
        return block;
    }
    void deallocate(void* p, unsigned int) override
    {
        _blocks.fetch_sub(1, std::memory_order_relaxed);
        free(p);
    }
    bool isValidAlloc(void*) const override { return false; }
    long blocks() const { return _blocks.load(); }
    long taken() const { return _taken.load(); }

private:
    std::atomic<long> _blocks{0};
    std::atomic<long> _taken{0};
};

} // namespace

int main()
{
    static HostAllocator allocator;
    mvl::setDefaultAllocator(&allocator);
    mvl::initCore();
    std::printf("%s\n", mvl::getCoreProductInformation().getCString());
    mvl::finishCore();
    std::printf("host allocator: %ld blocks taken, %ld still held after finishCore\n",
                allocator.taken(), allocator.blocks());
    return 0;
}
