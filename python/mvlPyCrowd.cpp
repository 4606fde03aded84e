// The Python Crowd object: the repartition holder behind the C interface, fed and read in bulk
// through NumPy arrays, with the interpreter lock released while the library works.
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"
#include "mvlPyBindings.h"
#include "mvlPyCharacter.h"
#include "mvlPyConvert.h"
#include "mvlPyErrors.h"
#include "mvlPySession.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <string>
#include <vector>

namespace mvl
{
namespace python
{

namespace
{

using IntArray = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;

// What a Python Crowd holds: one repartition holder behind one mutex, shared through CrowdRef.
// paths grows in step with the holder's characters, so paths[i] is the file of character i.
struct Crowd
{
    // Keeps the session it was made in alive at least as long as the crowd.
    std::shared_ptr<Session> session = getSession();
    // Guards holder and paths; long calls take it through runUnlocked or addAll with the
    // interpreter lock released, short reads that build Python objects through LockedAccess.
    std::mutex mutex;
    // Seeded in the constructor below before the crowd reaches Python.
    AssetRepartitionHolder holder;
    /// The file of each character, by index.
    std::vector<std::string> paths;
};

using CrowdRef = std::shared_ptr<Crowd>;

/// Why `path` does not load, found by loading it once more (only on the failure path).
[[noreturn]] void raiseCharacterError(const std::string& path)
{
    // The holder only reports a negative index, so the cause is found by loading the file again
    // into a throwaway character, with no progress callable.
    LoadFailure failure;
    {
        // The second load runs without the interpreter lock and without the crowd mutex, since it
        // touches only the local character; callers invoke this after their own lock is released.
        py::gil_scoped_release release;
        MorvelCharacter character;
        failure = loadCharacterInto(character, MvlString(path.c_str()), std::nullopt);
    }
    if (failure.code == 0)
        failure.code = 2; // loads alone: the holder refused it for another reason
    raiseLoadError(FileKind::Character, path, failure);
}

// Returns the character at index c, turning a null from the holder into IndexError with the
// current count, e.g. "no loaded character 5 (the crowd has 3)".
const MorvelCharacter& characterAt(const AssetRepartitionHolder& holder, int c)
{
    const MorvelCharacter* character = holder.getCharacter(c);
    if (character == nullptr)
        throw py::index_error("no loaded character " + std::to_string(c) + " (the crowd has " +
                              std::to_string(holder.getCharacterCount()) + ")");
    return *character;
}

/// The names of character c's records of one kind, by index.
template <typename T>
py::tuple namesOf(const CrowdRef& crowd, int c, Array<T> MorvelCharacter::*records,
                  MvlString T::*name)
{
    // The lock is held while the Python strings are built; if characterAt raises, the lock is
    // released as the exception unwinds.
    LockedAccess access(crowd->mutex);
    // records and name are member pointers, so one template reads any record array, e.g.
    // &MorvelCharacter::_meshAssets with &MeshAsset::_name.
    const Array<T>& all = characterAt(crowd->holder, c).*records;
    py::tuple out(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        out[i] = toPython(all[i].*name);
    return out;
}

/// Why addRenderInfo would refuse (character c, rendering type r), or an empty text.
std::string refusal(const AssetRepartitionHolder& holder, int c, int r)
{
    // Vets an entity the way addRenderInfo is about to be called, so a whole batch can be checked
    // before anything is added; an empty string means accepted.
    if (holder.getCharacter(c) == nullptr)
        return "character " + std::to_string(c) + " is not a loaded character of the crowd";
    // Only the upper bound is checked: with 3 rendering types, r = 3 is refused while r = -1
    // passes, as add_entity's default.
    if (r >= holder.getRenderingTypeCount(c))
        return "rendering type " + std::to_string(r) + " is not below the " +
               std::to_string(holder.getRenderingTypeCount(c)) + " rendering types of character " +
               std::to_string(c);
    return std::string();
}

/// Adds the entities (c[i], r[i]) after checking them all: nothing is added when one is refused.
/// Returns the first entity's index. `positions` names entries in the error (null: 0, 1, ...).
int addAll(Crowd& crowd, const int32_t* c, size_t cStride, const int32_t* r, size_t rStride,
           size_t n, const char* what)
{
    AssetRepartitionHolder& holder = crowd.holder;
    std::string problem;
    size_t bad = 0;
    // first stays 0 when the batch is refused; the caller never sees it then, since the refusal
    // raises.
    int first = 0;
    {
        // Both passes run with the interpreter lock released and the mutex held throughout, so no
        // other thread can add or clear entities between the check and the adds.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(crowd.mutex);
        // Stops at the first refusal, and bad is set in that same iteration, so it names the
        // refused entry: with n = 3 and entry 1 refused, i = 0 passes, i = 1 sets problem and bad
        // = 1, and the loop ends.
        for (size_t i = 0; i < n && problem.empty(); ++i)
        {
            // A stride of 0 repeats the single value at c or r for every i, which is how one
            // character or rendering type is broadcast over the batch.
            problem = refusal(holder, c[i * cStride], r[i * rStride]);
            bad = i;
        }
        if (problem.empty())
        {
            // The entity list size before adding is taken as the first new index, so the n adds
            // get first to first + n - 1.
            first = static_cast<int>(holder.getAssociations()._entityRenderInfo.size());
            for (size_t i = 0; i < n; ++i)
                holder.addRenderInfo(c[i * cStride], r[i * rStride]);
        }
    }
    // The exception is built after the block ends, because the interpreter lock is held again only
    // once release goes out of scope.
    if (!problem.empty())
        throw py::value_error(std::string(what) + " " + std::to_string(bad) + ": " + problem +
                              "; no entity was added");
    return first;
}

// Indices first to first + n - 1 as a NumPy int32 array; n = 0 gives an empty array.
py::array_t<int32_t> range(int first, size_t n)
{
    py::array_t<int32_t> out(static_cast<py::ssize_t>(n));
    int32_t* data = out.mutable_data();
    for (size_t i = 0; i < n; ++i)
        data[i] = first + static_cast<int32_t>(i);
    return out;
}

// Copies f into a property getter that runs it on the holder under LockedAccess.
template <typename F> auto locked(F&& f)
{
    return [f](const CrowdRef& crowd)
    {
        LockedAccess access(crowd->mutex);
        return f(crowd->holder);
    };
}

// Bounds e by the results of the last compute, not by the entity list, so after clear_entities the
// old results stay readable; with 4 results, e = 4 or e = -1 raise IndexError.
int checkedEntity(const AssetRepartitionHolder& holder, int e)
{
    int count = static_cast<int>(holder.getEntityMeshAssets().size());
    if (e < 0 || e >= count)
        throw py::index_error("entity " + std::to_string(e) +
                              " has no result (the last repartition had " + std::to_string(count) +
                              " entities)");
    return e;
}

} // namespace

void bindCrowd(py::module_& m)
{
    py::class_<Crowd, CrowdRef>(
        m, "Crowd",
        "The render-time repartition of a crowd: characters loaded once each, one entity per\n"
        "add (character index, rendering type), a seed, then compute(); results by entity\n"
        "index, in bulk as NumPy arrays. Computes exactly what the C interface's holder\n"
        "computes. The interpreter lock is released while the library works, so crowds can be\n"
        "computed on several threads at once.")
        .def(py::init(
                 [](int seed)
                 {
                     // The seed is set before the crowd is returned to Python, so no lock is taken
                     // here.
                     auto crowd = std::make_shared<Crowd>();
                     crowd->holder.setSeed(seed);
                     return crowd;
                 }),
             py::arg("seed") = 0)
        .def_property(
            "seed",
            locked([](AssetRepartitionHolder& h)
                   { return static_cast<int64_t>(h.getAssociations()._rngSeed); }),
            [](const CrowdRef& crowd, int64_t seed)
            {
                // Accepts the signed and the unsigned 32-bit ranges together, so -1 and 4294967295
                // both reach setSeed as the same 32 bits through the uint32 cast.
                if (seed < std::numeric_limits<int32_t>::min() ||
                    seed > std::numeric_limits<uint32_t>::max())
                    throw py::value_error("the seed must fit in 32 bits");
                LockedAccess access(crowd->mutex);
                crowd->holder.setSeed(static_cast<int>(static_cast<uint32_t>(seed)));
            },
            "Seed of the random shader values (a 32-bit value, read back unsigned).")
        .def(
            "add_character",
            [](const CrowdRef& crowd, const std::filesystem::path& path)
            {
                LogFlush flush;
                // The same narrow text is passed to addCharacter and kept in paths.
                std::string text = path.string();
                int c = runUnlocked(crowd->mutex,
                                    [&]
                                    {
                                        int index = crowd->holder.addCharacter(text.c_str());
                                        // A path given before yields its existing index, which is
                                        // below paths.size(), so nothing is pushed; only a new
                                        // index equal to the size is appended, keeping paths[i] in
                                        // step with character i.
                                        if (index >= 0 && size_t(index) == crowd->paths.size())
                                            crowd->paths.push_back(text);
                                        return index;
                                    });
                // The failure is explained after runUnlocked returns, so the second load holds
                // neither lock.
                if (c < 0)
                    raiseCharacterError(text);
                return c;
            },
            py::arg("path"),
            "Loads a character file and returns its index; the same path again gives the same\n"
            "index without loading. Raises the file's mvlcore.Error.")
        .def(
            "refresh_character",
            [](const CrowdRef& crowd, int c)
            {
                LogFlush flush;
                std::string path;
                // The path is copied while the mutex is held, because paths may grow on another
                // thread once it is released.
                int done = runUnlocked(crowd->mutex,
                                       [&]
                                       {
                                           int count = crowd->holder.getCharacterCount();
                                           // -1 marks an index out of range; the holder's own 0
                                           // means the reload failed, and any other value is taken
                                           // as success.
                                           if (c < 0 || c >= count)
                                               return -1;
                                           path = crowd->paths[size_t(c)];
                                           return crowd->holder.refreshCharacter(c);
                                       });
                if (done < 0)
                    throw py::index_error("no character " + std::to_string(c));
                if (done == 0)
                    raiseCharacterError(path);
            },
            py::arg("character"),
            "Reloads character c from its file. On failure (the file's mvlcore.Error) the\n"
            "character is unusable until a refresh works.")
        .def_property_readonly("character_count", locked([](AssetRepartitionHolder& h)
                                                         { return h.getCharacterCount(); }))
        .def_property_readonly(
            "character_files",
            [](const CrowdRef& crowd)
            {
                LockedAccess access(crowd->mutex);
                py::tuple out(crowd->paths.size());
                for (size_t i = 0; i < crowd->paths.size(); ++i)
                    out[i] = toPython(crowd->paths[i]);
                return out;
            },
            "The file of each character, by index.")
        .def(
            "rendering_type_names",
            [](const CrowdRef& crowd, int c)
            { return namesOf(crowd, c, &MorvelCharacter::_renderingTypes, &RenderingType::_name); },
            py::arg("character"), "Names of character c's rendering types, by index.")
        .def(
            "mesh_asset_names",
            [](const CrowdRef& crowd, int c)
            { return namesOf(crowd, c, &MorvelCharacter::_meshAssets, &MeshAsset::_name); },
            py::arg("character"),
            "Names of character c's mesh assets, by the index mesh_assets() gives.")
        .def(
            "shader_attribute_names",
            [](const CrowdRef& crowd, int c)
            {
                return namesOf(crowd, c, &MorvelCharacter::_shaderAttributes,
                               &ShaderAttribute::_attributeName);
            },
            py::arg("character"),
            "Names of character c's shader attributes, in the order of shader_texts().")
        .def(
            "add_entity",
            [](const CrowdRef& crowd, int c, int renderingType)
            {
                // Single values live in locals and go through addAll with stride 0 and n = 1, so
                // one entity gets the same checks and error text as a batch.
                int32_t cc = c, rr = renderingType;
                return addAll(*crowd, &cc, 0, &rr, 0, 1, "entity");
            },
            py::arg("character"), py::arg("rendering_type"),
            "Appends one entity and returns its index. rendering_type -1 is the character's\n"
            "default (the repartition logs a warning for it, as for any negative value).\n"
            "Raises ValueError for a character not loaded or a rendering type out of range.")
        .def(
            "add_entities",
            [](const CrowdRef& crowd, const IntArray& characters, const IntArray& renderingTypes)
            {
                // A 0-dimensional array has size 1 and passes as a single value; IntArray's
                // forcecast and c_style give contiguous int32 data, so a stride of 1 walks it
                // element by element.
                if (characters.ndim() > 1 || renderingTypes.ndim() > 1)
                    throw py::value_error("characters and rendering_types must be one-dimensional");
                size_t nc = static_cast<size_t>(characters.size());
                size_t nr = static_cast<size_t>(renderingTypes.size());
                // Lengths must match unless one side has a single value, which is repeated:
                // characters [0] with rendering types [0, 1, 2] give three entities (0, 0), (0,
                // 1), (0, 2).
                if (nc != nr && nc != 1 && nr != 1)
                    throw py::value_error("characters and rendering_types differ in length (" +
                                          std::to_string(nc) + " and " + std::to_string(nr) + ")");
                size_t n = std::max(nc, nr);
                // An empty array adds nothing even against a single value: [] with [5] gives n = 0
                // and an empty result.
                if (nc == 0 || nr == 0)
                    n = 0;
                int first = addAll(*crowd, characters.data(), nc == 1 ? 0 : 1,
                                   renderingTypes.data(), nr == 1 ? 0 : 1, n, "entry");
                return range(first, n);
            },
            py::arg("characters"), py::arg("rendering_types"),
            "Appends one entity per entry of the arrays (a single value is repeated) and returns\n"
            "their indices. Raises ValueError, adding nothing, when an entry would be refused.")
        .def(
            "load_associations",
            [](const CrowdRef& crowd, const std::filesystem::path& path)
            {
                LogFlush flush;
                AssetAssociations associations;
                bool loaded = false;
                {
                    py::gil_scoped_release release;
                    // The file is read into a local AssetAssociations with the interpreter lock
                    // released and without the crowd mutex, since the crowd is not touched yet.
                    loaded = loadCAAFile(associations, toLibraryPath(path));
                }
                if (!loaded)
                {
                    LoadFailure failure;
                    // The loader returns only a boolean, so the code is chosen by whether path
                    // names a regular file.
                    failure.code = std::filesystem::is_regular_file(path) ? 2 : 1;
                    raiseLoadError(FileKind::Associations, path, failure);
                }
                // Entities with a negative identifier are left out, as the repartition skips them.
                const Array<RenderInfo>& infos = associations._entityRenderInfo;
                // position records each kept entry's place in the file, so the result can be laid
                // out per file entry.
                std::vector<int32_t> c, r, position;
                for (size_t i = 0; i < infos.size(); ++i)
                    if (infos[i]._entityId >= 0)
                    {
                        c.push_back(infos[i]._characterIdx);
                        r.push_back(infos[i]._renderingTypeIdx);
                        position.push_back(static_cast<int32_t>(i));
                    }
                // Character indices in the file are taken as indices into this crowd; one that is
                // not loaded refuses the whole file through addAll, adding nothing.
                int first = addAll(*crowd, c.data(), 1, r.data(), 1, c.size(), "file entry");
                {
                    LockedAccess access(crowd->mutex);
                    // The seed is taken only after every entity was added; if addAll raised, the
                    // crowd's seed is unchanged.
                    crowd->holder.setSeed(static_cast<int>(associations._rngSeed));
                }
                py::array_t<int32_t> out(static_cast<py::ssize_t>(infos.size()));
                // Every file entry starts as -1 and kept ones get their entity index: entries with
                // identifiers 5, -1, 7 added to a crowd of 10 entities give [10, -1, 11].
                std::fill(out.mutable_data(), out.mutable_data() + infos.size(), -1);
                for (size_t k = 0; k < position.size(); ++k)
                    out.mutable_data()[position[k]] = first + static_cast<int32_t>(k);
                return out;
            },
            py::arg("path"),
            "Appends the entities of an asset-association file (character indices into this\n"
            "crowd) and takes its seed. Returns, per file entry, its entity index, or -1 for an\n"
            "entry with a negative entity identifier (left out). Raises FileAccessError or\n"
            "DamagedFileError, or ValueError (adding nothing) for an entry that would be refused.")
        .def(
            "clear_entities",
            [](const CrowdRef& crowd)
            {
                LockedAccess access(crowd->mutex);
                // Under the lock, so the clear cannot fall between addAll's check pass and its add
                // pass.
                crowd->holder.clearRenderInfos();
            },
            "Empties the entity list; results stay until the next compute().")
        .def_property_readonly("entity_count",
                               locked([](AssetRepartitionHolder& h)
                                      { return h.getAssociations()._entityRenderInfo.size(); }))
        .def(
            "compute",
            [](const CrowdRef& crowd)
            {
                LogFlush flush;
                // The repartition runs with the interpreter lock released; readers on other
                // threads wait in LockedAccess without holding it.
                runUnlocked(crowd->mutex, [&] { crowd->holder.computeAssetRepartition(); });
            },
            "Runs the repartition and the shader values of every entity, with the interpreter\n"
            "lock released. Warnings (invalid rendering types ...) go to the 'mvlcore' logger.")
        .def_property_readonly(
            "result_count",
            locked([](AssetRepartitionHolder& h) { return h.getEntityMeshAssets().size(); }),
            "Number of entities of the last compute().")
        .def(
            "mesh_assets",
            [](const CrowdRef& crowd)
            {
                LockedAccess access(crowd->mutex);
                const RepartitionResult& result = crowd->holder.getEntityMeshAssets();
                size_t n = result.size();
                // offsets has one entry more than there are entities, so each entity's slice is
                // offsets[e] to offsets[e + 1]: offsets [0, 2, 3] with meshes [4, 1, 0] mean
                // entity 0 shows meshes 4 and 1, entity 1 mesh 0.
                py::array_t<int64_t> offsets(static_cast<py::ssize_t>(n + 1));
                py::array_t<int32_t> meshes(static_cast<py::ssize_t>(result._meshes.size()));
                int64_t* o = offsets.mutable_data();
                // Makes the lone entry read 0 when there are no entities; the loop below then
                // copies the holder's offsets over the array as they stand.
                if (n == 0)
                    o[0] = 0;
                for (size_t i = 0; i < result._offsets.size(); ++i)
                    o[i] = static_cast<int64_t>(result._offsets[i]);
                // Copied in one block, and skipped when there are no meshes.
                if (!result._meshes.empty())
                    std::memcpy(meshes.mutable_data(), result._meshes.data(),
                                result._meshes.size() * sizeof(int32_t));
                return py::make_tuple(offsets, meshes);
            },
            "(offsets, meshes) of the last compute(): entity e's mesh asset indices, into its\n"
            "character's mesh assets in the order chosen, are meshes[offsets[e]:offsets[e + 1]].")
        .def(
            "entity_characters",
            [](const CrowdRef& crowd)
            {
                LockedAccess access(crowd->mutex);
                // Reads the entity list, not the results, so it reflects adds and clears made
                // since the last compute.
                const Array<RenderInfo>& infos = crowd->holder.getAssociations()._entityRenderInfo;
                py::array_t<int32_t> out(static_cast<py::ssize_t>(infos.size()));
                for (size_t e = 0; e < infos.size(); ++e)
                    out.mutable_data()[e] = infos[e]._characterIdx;
                return out;
            },
            "The character index of every entity of the entity list.")
        .def(
            "mesh_names",
            [](const CrowdRef& crowd, int e)
            {
                LockedAccess access(crowd->mutex);
                const AssetRepartitionHolder& h = crowd->holder;
                // checkedEntity bounds e by the last compute's results before the count is asked
                // for.
                int n = h.getMeshAssetCountForEntity(checkedEntity(h, e));
                py::list out;
                for (int i = 0; i < n; ++i)
                    if (const char* name = h.getMeshNameInMeshAssetForEntity(e, i))
                        out.append(toPython(name, std::strlen(name)));
                return py::tuple(out);
            },
            py::arg("entity"), "Names of the mesh assets entity e shows.")
        .def(
            "geometry_file",
            [](const CrowdRef& crowd, int e) -> py::object
            {
                LockedAccess access(crowd->mutex);
                // e is passed to the holder unchecked; any null it returns becomes None.
                const char* file = crowd->holder.getGeometryFileForRenderInfo(e);
                if (file == nullptr)
                    return py::none();
                return toPython(file, std::strlen(file));
            },
            py::arg("entity"),
            "The geometry file of entity e's character ('' when it has none), or None for an\n"
            "entity out of range.")
        .def(
            "shader_texts",
            [](const CrowdRef& crowd, int e)
            {
                LockedAccess access(crowd->mutex);
                const ShaderAssetDataContainer& data = crowd->holder.getShaderData();
                // Bounded by the shader data of the last compute, which holds one entry per
                // entity.
                if (e < 0 || size_t(e) >= data.size())
                    throw py::index_error("entity " + std::to_string(e) + " has no shader values");
                return toTuple(data[size_t(e)]);
            },
            py::arg("entity"),
            "Entity e's shader values as text, one per shader attribute of its character.")
        .def(
            "shader_value",
            [](const CrowdRef& crowd, int e, const std::string& name) -> py::object
            {
                LockedAccess access(crowd->mutex);
                float value = 0.0f;
                // A zero return from the holder becomes None; value is only read when it reports
                // success.
                if (crowd->holder.getShaderDataAttribute(e, name.c_str(), value) == 0)
                    return py::none();
                return py::float_(value);
            },
            py::arg("entity"), py::arg("name"),
            "Entity e's value of the shader attribute named name as a float, or None (unknown\n"
            "name or entity, a vector or file value).")
        .def(
            "shader_values",
            [](const CrowdRef& crowd, const std::string& name)
            {
                py::array_t<float> out;
                float* data = nullptr;
                size_t n = 0;
                {
                    // First phase: only the size is read under the lock, so the NumPy array can
                    // then be allocated with the interpreter lock held and the mutex free.
                    LockedAccess access(crowd->mutex);
                    n = crowd->holder.getShaderData().size();
                }
                out = py::array_t<float>(static_cast<py::ssize_t>(n));
                data = out.mutable_data();
                // Second phase fills the buffer with the interpreter lock released, which is
                // possible because the array is still local and no Python code can see it yet.
                runUnlocked(crowd->mutex,
                            [&]
                            {
                                const AssetRepartitionHolder& h = crowd->holder;
                                // Another thread may compute between the two phases and change the
                                // entity count, so only entries below both sizes are read and the
                                // rest become NaN.
                                size_t count = std::min(n, h.getShaderData().size());
                                for (size_t e = 0; e < n; ++e)
                                {
                                    float value = 0.0f;
                                    data[e] = e < count && h.getShaderDataAttribute(
                                                               static_cast<int>(e), name.c_str(),
                                                               value) != 0
                                                  ? value
                                                  : std::numeric_limits<float>::quiet_NaN();
                                }
                            });
                return out;
            },
            py::arg("name"),
            "Every entity's value of the shader attribute named name, as float32, NaN where\n"
            "shader_value gives None.")
        .def("__repr__",
             [](const CrowdRef& crowd)
             {
                 // The counts come from the entity list, not from the results of the last compute.
                 LockedAccess access(crowd->mutex);
                 const AssetRepartitionHolder& h = crowd->holder;
                 return "Crowd(characters=" + std::to_string(h.getCharacterCount()) +
                        ", entities=" +
                        std::to_string(h.getAssociations()._entityRenderInfo.size()) +
                        ", seed=" + std::to_string(h.getAssociations()._rngSeed) + ")";
             });
}

} // namespace python
} // namespace mvl
