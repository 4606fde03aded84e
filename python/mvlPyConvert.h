// Conversions between the library's strings, arrays and math types and Python objects, and the
// locking rule of objects that several Python threads may share.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <pybind11/pybind11.h>
#include <string>

namespace mvl
{
namespace python
{

namespace py = pybind11;

/// A Python str of the bytes, read as UTF-8; bytes that are not UTF-8 become U+FFFD, so names
/// written by any tool can be shown.
inline py::str toPython(const char* bytes, size_t size)
{
    PyObject* text = PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(size), "replace");
    if (text == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}
inline py::str toPython(const MvlString& s)
{
    return toPython(s.data(), s.length());
}
inline py::str toPython(const std::string& s)
{
    return toPython(s.data(), s.size());
}

inline py::tuple toPython(const Vector3& v)
{
    return py::make_tuple(v.x, v.y, v.z);
}
/// (x, y, z, w): the scalar last, as the library stores it.
inline py::tuple toPython(const Quaternion& q)
{
    return py::make_tuple(q.x, q.y, q.z, q.w);
}

/// A tuple of the values (ints, floats, bools).
template <typename T> py::tuple toTuple(const PODArray<T>& values)
{
    py::tuple out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = py::cast(values[i]);
    return out;
}

/// A tuple of the strings.
inline py::tuple toTuple(const Array<MvlString>& values)
{
    py::tuple out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = toPython(values[i]);
    return out;
}

/// A tuple of copies of the records, each a Python object of its bound class.
template <typename T> py::tuple toRecordTuple(const Array<T>& values)
{
    py::tuple out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = py::cast(values[i]);
    return out;
}

/// The path as the library's loaders take it (bytes as the file system holds them).
inline MvlString toLibraryPath(const std::filesystem::path& path)
{
    return MvlString(path.native().c_str());
}

/// Locks an object's mutex from a thread that holds the interpreter lock, for a short access that
/// builds Python objects. When another thread holds the mutex (it runs a long library call with
/// the interpreter lock released), the interpreter lock is released while waiting, so that thread
/// and every other Python thread go on; the interpreter lock is held again once this returns.
class LockedAccess
{
public:
    explicit LockedAccess(std::mutex& mutex) : _lock(mutex, std::try_to_lock)
    {
        if (!_lock.owns_lock())
        {
            py::gil_scoped_release release;
            _lock.lock();
        }
    }

private:
    std::unique_lock<std::mutex> _lock;
};

/// Runs a long library call on an object: the interpreter lock is released first, then the
/// object's mutex taken, so no thread ever waits for the interpreter lock while holding a mutex.
template <typename F> auto runUnlocked(std::mutex& mutex, F&& work)
{
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(mutex);
    return work();
}

} // namespace python
} // namespace mvl
