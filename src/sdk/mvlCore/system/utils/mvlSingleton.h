// Process-wide single instance of a class, created and destroyed explicitly by its owner.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

/// Holds at most one instance of T. create() and destroy() are called by the library's start and
/// shutdown sequence on one thread; getInstance() may be read by any thread in between.
/// An instantiation used across the library boundary is declared `extern template` next to T and
/// instantiated once inside the library, so that every module shares the same `_instance`.
template <typename T> class MVL_API Singleton
{
public:
    /// Builds the instance with T's default constructor arguments; does nothing when it exists.
    static void create()
    {
        if (_instance == nullptr)
            _instance = new T();
    }

    /// Deletes the instance (none is allowed) and forgets it.
    static void destroy()
    {
        delete _instance;
        _instance = nullptr;
    }

    /// The instance, or null outside the period between create() and destroy().
    static T* getInstance() { return _instance; }

private:
    static T* _instance;
};

template <typename T> T* Singleton<T>::_instance = nullptr;

} // namespace mvl
