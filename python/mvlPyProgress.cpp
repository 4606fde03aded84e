// A library progress reported to an optional Python callable.
#include "mvlPyProgress.h"

namespace mvl
{
namespace python
{

namespace py = pybind11;

PythonProgress::PythonProgress(py::object callback, const char* name)
    : _callback(std::move(callback)), _progress(new Progress(name))
{
    if (!_callback.is_none() && !PyCallable_Check(_callback.ptr()))
        throw py::type_error("progress must be a callable taking a float, or None");
    _progress->addListener(this);
}

PythonProgress::~PythonProgress()
{
    _progress->removeListener(this);
}

Progress* PythonProgress::get(bool always) const
{
    return always || !_callback.is_none() ? _progress.get() : nullptr;
}

void PythonProgress::rethrow()
{
    if (!_error)
        return;
    py::error_already_set error = std::move(*_error);
    _error.reset();
    throw error;
}

void PythonProgress::onProgressEvent(const ProgressEvent& event)
{
    const ProgressEvent::Type::Value type = event.getType();
    if (type == ProgressEvent::Type::Failed)
    {
        _failure = event.getMessage().c_str();
        return;
    }
    if (type != ProgressEvent::Type::Started && type != ProgressEvent::Type::Progressed &&
        type != ProgressEvent::Type::Succeeded)
        return;
    // In double, so that Python sees 0.2 rather than the float nearest to it.
    const double value = type == ProgressEvent::Type::Started || event.getTodo() == 0
                             ? 0.0
                             : static_cast<double>(event.getDone()) / event.getTodo();
    if (_callback.is_none() || _error || value <= _reported)
        return;
    _reported = value;
    // The library call runs on this thread with the interpreter lock released.
    py::gil_scoped_acquire acquire;
    try
    {
        _callback(value);
    }
    catch (py::error_already_set& error)
    {
        _error.emplace(std::move(error));
    }
    catch (...)
    {
        // Nothing may unwind through the library: any other failure becomes a RuntimeError.
        PyErr_SetString(PyExc_RuntimeError, "the progress callback failed");
        _error.emplace();
    }
}

} // namespace python
} // namespace mvl
