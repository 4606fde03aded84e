// Runs a test body on several library threads at once.
#pragma once

#include "mvlCore/system/thread/mvlThreading.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace mvltest
{

/// Runs body(index) on `count` threads of their own and waits for all of them.
inline void runThreads(unsigned int count, const std::function<void(unsigned int)>& body)
{
    struct Start
    {
        const std::function<void(unsigned int)>* body;
        unsigned int index;
    };
    std::vector<Start> starts(count);
    std::vector<mvl::threaddef_t> threads(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        starts[i] = {&body, i};
        ASSERT_TRUE(mvl::createThread(
            threads[i],
            [](void* arg) { (*static_cast<Start*>(arg)->body)(static_cast<Start*>(arg)->index); },
            &starts[i], 0));
    }
    for (mvl::threaddef_t& thread : threads)
        ASSERT_TRUE(mvl::joinThread(thread));
}

} // namespace mvltest
