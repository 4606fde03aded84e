// Small per-thread indexes that let hot paths keep per-thread state in plain arrays.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

/// Number of thread slots. A thread that finds them all taken shares slot kThreadSlotCount.
constexpr unsigned int kThreadSlotCount = 256;

/// The calling thread's slot: below kThreadSlotCount and held by no other live thread, or
/// kThreadSlotCount (shared by every thread beyond the first 256 live ones, and by a thread
/// whose thread-local storage is being torn down). A slot is taken on a thread's first call and
/// handed to a later thread once the thread ends; taking it happens after the earlier holder's
/// last use, so state kept per slot has one writer at a time.
MVL_API unsigned int getCurrentThreadSlot();

} // namespace mvl
