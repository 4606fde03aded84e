// The Python Character object: a character loaded from a file of any version, read-only views of
// what it holds, and its files.
#include "mvlPyCharacter.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlPyBindings.h"
#include "mvlPyConvert.h"
#include "mvlPyErrors.h"
#include "mvlPyFormat.h"
#include "mvlPyMapping.h"
#include "mvlPyProgress.h"
#include "mvlPySession.h"

#include <memory>
#include <mutex>
#include <optional>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <string>

namespace mvl
{
namespace python
{

namespace
{

// What a Python Character holds, shared through CharacterRef so that the Python object and every
// MappingHandle made by the mapping property point at one box; the methods shown only read the
// character after load has filled it.
struct CharacterBox
{
    // Each box keeps its own reference to the session it was made in, so that session lives at
    // least as long as any character built under it.
    std::shared_ptr<Session> session = getSession();
    // Guards the character between Python threads: views take it through LockedAccess, save
    // through runUnlocked, and the mapping handle shares this same mutex by pointer.
    std::mutex mutex;
    // Filled by loadCharacterInto before the box reaches Python, so the load itself needs no lock.
    MorvelCharacter character;
    /// The version of the file it was loaded from.
    int fileVersion = -1;
};

using CharacterRef = std::shared_ptr<CharacterBox>;

/// A read-only property over the character, built under the character's lock.
template <typename F> auto view(F&& f)
{
    // The returned getter copies f and takes the box pybind passes for the property, so one helper
    // turns any reader of a MorvelCharacter into a locked read-only property.
    return [f](const CharacterRef& box)
    {
        // If a save holds the mutex, LockedAccess waits with the interpreter lock released, so the
        // save can finish and other Python threads keep running.
        LockedAccess access(box->mutex);
        // f builds its Python copy while the lock is held; the str or tuple it returns holds no
        // reference into the character, which is why the views stay valid afterwards.
        return f(box->character);
    };
}

} // namespace

// Runs one of three loaders and gathers what raiseLoadError needs without building any exception,
// so it can run with the interpreter lock released and can also be reused by the crowd to explain
// a failed load.
LoadFailure loadCharacterInto(MorvelCharacter& character, const MvlString& path,
                              std::optional<bool> xml, Progress* progress)
{
    LoadFailure failure;
    // With no format, loadCharacterFile picks the form; xml holding true forces the XML reader and
    // false the binary one. The version read lands in failure.version through the pointer.
    failure.code = !xml   ? character.loadCharacterFile(path, &failure.version, progress)
                   : *xml ? character.loadCharacterFileXML(path, &failure.version, progress)
                          : character.loadCharacterFileBinary(path, &failure.version, progress);
    // Checked whatever the code is, so a file that loaded but has no skeleton description still
    // carries that fact to the caller.
    failure.missingSkeleton = character.getConverterMapping().getSkeletonDescription() == nullptr;
    return failure;
}

void bindCharacter(py::module_& m)
{
    // CharacterRef as holder type lets the Python wrapper and MappingHandle owners share the box;
    // WRITABLE_VERSIONS is a fixed tuple and does not follow getCurrentVersionNumber.
    py::class_<CharacterBox, CharacterRef>(
        m, "Character",
        "A crowd character: its assets, the mapping of its skeleton and its files. Loaded with\n"
        "Character.load; the views return copies, so they stay valid whatever happens to the\n"
        "character afterwards.")
        .def_property_readonly_static("CURRENT_VERSION", [](py::object)
                                      { return MorvelCharacter::getCurrentVersionNumber(); })
        .def_property_readonly_static("WRITABLE_VERSIONS",
                                      [](py::object) { return py::make_tuple(3, 4, 5, 6); })
        .def_static(
            "load",
            [](const std::filesystem::path& path, const std::optional<std::string>& format,
               py::object progress)
            {
                // Lives until the method returns, including when it raises, as in save.
                LogFlush flush;
                std::optional<bool> xml = parseFormat(format);
                // A fresh box per call: nothing else can reach it until it is returned, so the
                // load below fills it without taking its mutex.
                auto box = std::make_shared<CharacterBox>();
                // Converted before the interpreter lock is released, so the released section only
                // calls the loader.
                MvlString libraryPath = toLibraryPath(path);
                PythonProgress reporter(std::move(progress), "load");
                LoadFailure failure;
                {
                    // Other Python threads run during the load; the progress reporter takes the
                    // interpreter lock back by itself whenever it calls the Python callable.
                    py::gil_scoped_release release;
                    failure = loadCharacterInto(box->character, libraryPath, xml, reporter.get());
                }
                // Comes before the load result is checked, so an exception raised by the progress
                // callable is what Python sees, even when the load also failed.
                reporter.rethrow();
                if (failure.code != 0)
                    raiseLoadError(FileKind::Character, path, failure);
                // Set only after a successful load, so a box that reaches Python has the version
                // read and never the -1 default.
                box->fileVersion = failure.version;
                return box;
            },
            py::arg("path"), py::arg("format") = py::none(), py::kw_only(),
            py::arg("progress") = py::none(),
            "Loads a character file of any version 0 to 6. format: 'xml', 'binary' or None (XML\n"
            "for the extension .mchr, binary otherwise). The version read is file_version.\n"
            "progress: None, or a callable that receives the fraction done (a float rising from\n"
            "0 to 1) while the file is read, parsed and converted. Raises FileAccessError,\n"
            "UnsupportedVersionError, DamagedFileError, BadMagicError, MissingSkeletonError or\n"
            "InvalidSkeletonError, or what progress raised.")
        .def(
            "save",
            [](const CharacterRef& box, const std::filesystem::path& path, int version,
               const std::optional<std::string>& format)
            {
                LogFlush flush;
                // Checked before any file is touched: with the current version 6, as the message
                // assumes, version 2 or 7 raises ValueError and nothing is written.
                if (version < 3 || version > MorvelCharacter::getCurrentVersionNumber())
                    throw py::value_error("character files are written in versions 3 to 6, not " +
                                          std::to_string(version));
                std::optional<bool> xml = parseFormat(format);
                MvlString libraryPath = toLibraryPath(path);
                // runUnlocked releases the interpreter lock before taking the mutex, so this save
                // and a view waiting in LockedAccess on another thread never each hold one lock
                // while waiting for the other.
                int code =
                    runUnlocked(box->mutex,
                                [&]
                                {
                                    // Saving only reads the character, so a const reference is
                                    // enough and the box is unchanged whatever the outcome.
                                    const MorvelCharacter& c = box->character;
                                    // Same three-way choice as loadCharacterInto: no format leaves
                                    // it to saveCharacterFile, true forces XML, false binary.
                                    return !xml   ? c.saveCharacterFile(libraryPath, version)
                                           : *xml ? c.saveCharacterFileXML(libraryPath, version)
                                                  : c.saveCharacterFileBinary(libraryPath, version);
                                });
                // Any nonzero code from the library becomes the exception raiseSaveError picks for
                // it.
                if (code != 0)
                    raiseSaveError(FileKind::Character, path, code);
            },
            py::arg("path"), py::arg("version") = MorvelCharacter::getCurrentVersionNumber(),
            py::arg("format") = py::none(),
            "Writes the character in version 3, 4, 5 or 6 (older readers lose what their version\n"
            "cannot hold). format as for load. Raises FileAccessError, or ValueError for another\n"
            "version.")
        .def_property_readonly(
            "file_version", [](const CharacterRef& box) { return box->fileVersion; },
            "The version of the file the character was loaded from (0 to 6).")
        .def_property_readonly("name",
                               view([](const MorvelCharacter& c) { return toPython(c._name); }))
        .def_property_readonly(
            "main_asset_groups",
            view([](const MorvelCharacter& c) { return toTuple(c._mainAssetGroups); }),
            "Indices into asset_groups of the top-level groups, in drawing order.")
        .def_property_readonly(
            "asset_groups",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._allAssetGroups); }),
            "tuple[AssetGroup]")
        .def_property_readonly(
            "mesh_assets",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._meshAssets); }),
            "tuple[MeshAsset]")
        .def_property_readonly(
            "geometry_assets",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._geometryAssets); }),
            "tuple[GeometryAsset]")
        .def_property_readonly(
            "shading_groups",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._shadingGroups); }),
            "tuple[ShadingGroup]")
        .def_property_readonly(
            "shader_assets",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._shaderAssets); }),
            "tuple[ShaderAsset]")
        .def_property_readonly(
            "shader_attributes",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._shaderAttributes); }),
            "tuple[ShaderAttribute]")
        .def_property_readonly(
            "rendering_types",
            view([](const MorvelCharacter& c) { return toRecordTuple(c._renderingTypes); }),
            "tuple[RenderingType]")
        .def_property_readonly(
            "skeleton",
            view([](const MorvelCharacter& c)
                 { return makeSkeletonView(c.getConverterMapping().getSkeletonDescription()); }),
            "The character's skeleton (Skeleton), as it is now.")
        .def_property_readonly(
            "mapping",
            [](const CharacterRef& box)
            {
                // The handle holds raw pointers to the box's mutex and mapping; storing the box as
                // owner below keeps both valid for as long as the handle exists, even after the
                // Character object is dropped in Python.
                MappingHandle handle;
                handle.mutex = &box->mutex;
                handle.mapping = &box->character._converterMapping;
                handle.editable = false;
                handle.owner = box;
                return handle;
            },
            "The character's converter mapping (read-only; it keeps the character alive).")
        .def("__repr__",
             [](const CharacterRef& box)
             {
                 // The name is read under the lock like every other view of the character.
                 LockedAccess access(box->mutex);
                 // py::repr quotes and escapes the name, giving for instance Character(name='a',
                 // file_version=6).
                 return "Character(name=" +
                        py::repr(toPython(box->character._name)).cast<std::string>() +
                        ", file_version=" + std::to_string(box->fileVersion) + ")";
             });
}

} // namespace python
} // namespace mvl
