// A library progress reported to an optional Python callable.
#pragma once

#include "mvlCore/system/containers/mvlSmartPointer.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <optional>
#include <pybind11/pybind11.h>
#include <string>

namespace mvl
{
namespace python
{

/// A progress for one long library call, made with the interpreter lock held before the call
/// releases it. The callable (None for none) receives the fraction done, a float from 0 to 1,
/// each time it rises, on the calling thread with the interpreter lock taken for the call. An
/// exception the callable raises stops further calls and is raised again by rethrow() once the
/// library call has returned. The failure text of the library's progress is kept either way.
class PythonProgress : private IProgressListener
{
public:
    explicit PythonProgress(pybind11::object callback, const char* name);
    ~PythonProgress() override;
    PythonProgress(const PythonProgress&) = delete;
    PythonProgress& operator=(const PythonProgress&) = delete;

    /// The progress to pass to the library: null without a callable, unless `always`.
    Progress* get(bool always = false) const;
    /// Raises the callable's exception, when it raised one. Needs the interpreter lock.
    void rethrow();
    /// The text of the progress's failure; empty when it did not fail.
    const std::string& getFailure() const { return _failure; }

private:
    void onProgressEvent(const ProgressEvent& event) override;

    pybind11::object _callback;
    SmartPointer<Progress> _progress;
    double _reported = -1.0;
    std::optional<pybind11::error_already_set> _error;
    std::string _failure;
};

} // namespace python
} // namespace mvl
