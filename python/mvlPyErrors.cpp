// The exception classes of the Python module and the messages of the loaders' failure codes.
#include "mvlPyErrors.h"

#include "mvlPyConvert.h"

#include <string>

namespace mvl
{
namespace python
{

namespace
{

// Holds the Python exception classes that bindErrors creates. Every raise path reads them from
// here, so they are empty objects until bindErrors has run for the module.
struct Classes
{
    py::object error;
    py::object fileAccess;
    py::object unsupportedVersion;
    py::object damagedFile;
    py::object badMagic;
    py::object invalidSkeleton;
    py::object missingSkeleton;
};

// The function-local static builds the shared instance on the first call, so bindErrors and the
// raise functions all see the same classes.
Classes& classes()
{
    // Leaked on purpose: the classes live as long as the interpreter, which may outlive any
    // static destructor order.
    static Classes* all = new Classes();
    return *all;
}

// Creates an exception type named "mvlcore.<name>" under base, with the given docstring, and
// stores it as a module attribute so Python code can catch it by name.
py::object makeClass(py::module_& m, const char* name, const py::object& base, const char* doc)
{
    std::string qualified = std::string("mvlcore.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
    // A null result means Python already holds the error, and error_already_set carries it out to
    // the caller.
    if (type == nullptr)
        throw py::error_already_set();
    // The new type comes back as a new reference, so it is stolen rather than borrowed to keep its
    // reference count balanced.
    py::object cls = py::reinterpret_steal<py::object>(type);
    m.attr(name) = cls;
    return cls;
}

// Gives the word used in messages. An enum value outside the three listed falls back to "file".
const char* noun(FileKind kind)
{
    switch (kind)
    {
    case FileKind::Character:
        return "character file";
    case FileKind::Mapping:
        return "mapping file";
    case FileKind::Associations:
        return "asset-association file";
    }
    return "file";
}

// Builds text such as "cannot load mapping file 'a.mvl': the file does not exist or cannot be
// read", creates an instance of cls with it and attaches path, code and version. A negative
// version becomes None.
[[noreturn]] void raise(const py::object& cls, const char* action, FileKind kind,
                        const std::filesystem::path& path, int code, int version,
                        const std::string& problem)
{
    std::string text =
        std::string("cannot ") + action + " " + noun(kind) + " '" + path.string() + "': " + problem;
    py::object error = cls(toPython(text));
    error.attr("path") = path.string();
    error.attr("code") = code;
    error.attr("version") = version < 0 ? py::none() : py::cast(version);
    // The prepared instance is set as the pending error before throwing, so pybind11 passes this
    // exact object, with its extra attributes, to Python.
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

} // namespace

void bindErrors(py::module_& m)
{
    Classes& c = classes();
    // Error is made first because every other class derives from it, either directly or through
    // InvalidSkeletonError.
    c.error = makeClass(m, "Error", py::reinterpret_borrow<py::object>(PyExc_Exception),
                        "A file the library could not read or write. Attributes: path (the file),\n"
                        "code (the library's failure code), version (the file version read, or\n"
                        "None).");
    c.fileAccess = makeClass(m, "FileAccessError", c.error,
                             "The file does not exist or cannot be read, or cannot be written.");
    c.unsupportedVersion = makeClass(m, "UnsupportedVersionError", c.error,
                                     "The file holds a version this library does not read.");
    c.damagedFile = makeClass(m, "DamagedFileError", c.error,
                              "The file's content is damaged or not what its kind holds.");
    c.badMagic = makeClass(m, "BadMagicError", c.error,
                           "A binary character file that does not start with the character "
                           "magic.");
    c.invalidSkeleton = makeClass(m, "InvalidSkeletonError", c.error,
                                  "The skeleton description is missing or invalid (the library "
                                  "logs why).");
    // Derives from InvalidSkeletonError, so an except clause for InvalidSkeletonError also catches
    // a missing skeleton.
    c.missingSkeleton = makeClass(m, "MissingSkeletonError", c.invalidSkeleton,
                                  "The file holds no skeleton description.");
}

void raiseLoadError(FileKind kind, const std::filesystem::path& path, const LoadFailure& failure)
{
    const Classes& c = classes();
    int code = failure.code;
    int version = failure.version;
    // No case needs a break: raise never returns, so each branch ends the function.
    switch (code)
    {
    case 1:
        raise(c.fileAccess, "load", kind, path, code, version,
              "the file does not exist or cannot be read");
    case 2:
        // Versions above 6 or below -1 are reported as unsupported. For example, 7 gives
        // "unsupported file version 7 (versions 0 to 6 are read)". A version of -1 means it was
        // not read, so it falls through to a damaged-file message.
        if (version > 6 || version < -1)
            raise(c.unsupportedVersion, "load", kind, path, code, version,
                  "unsupported file version " + std::to_string(version) +
                      " (versions 0 to 6 are read)");
        // Association files get their own message whatever their version.
        if (kind == FileKind::Associations)
            raise(c.damagedFile, "load", kind, path, code, version,
                  "not an XML document holding asset associations");
        // With version 3 the text names "file version 3". With -1 the version could not be read,
        // so the message leaves open whether the version or the content is at fault.
        raise(c.damagedFile, "load", kind, path, code, version,
              version >= 0
                  ? "damaged or unreadable content (file version " + std::to_string(version) + ")"
                  : std::string("unsupported version or damaged content"));
    case 3:
        // Code 3 means a bad magic only for character files; for every other kind it is reported
        // as a missing skeleton.
        if (kind == FileKind::Character)
            raise(c.badMagic, "load", kind, path, code, version,
                  "bad magic: not a binary character file");
        raise(c.missingSkeleton, "load", kind, path, code, version,
              "the mapping holds no skeleton description");
    case 4:
        // Code 4 uses the loader's flag to tell a skeleton that is absent altogether from one that
        // is present but invalid.
        if (failure.missingSkeleton)
            raise(c.missingSkeleton, "load", kind, path, code, version,
                  "the character holds no skeleton description");
        raise(c.invalidSkeleton, "load", kind, path, code, version,
              "the skeleton description is invalid");
    default:
        // Any other code reaches the base Error, with the number in the text.
        raise(c.error, "load", kind, path, code, version, "failure code " + std::to_string(code));
    }
}

void raiseSaveError(FileKind kind, const std::filesystem::path& path, int code)
{
    // Only code 1 has a class of its own. Savers pass no version, so -1 makes the version
    // attribute None.
    raise(code == 1 ? classes().fileAccess : classes().error, "save", kind, path, code, -1,
          code == 1 ? "the file cannot be written" : "failure code " + std::to_string(code));
}

} // namespace python
} // namespace mvl
