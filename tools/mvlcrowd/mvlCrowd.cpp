// mvlcrowd: inspects, checks and converts character files, and runs the crowd repartition.
//   mvlcrowd info FILE
//   mvlcrowd validate FILE...
//   mvlcrowd convert IN OUT [--version 3..6] [--xml|--binary]
//   mvlcrowd repartition CHARACTER... (--entities N | --associations FILE) [--seed S]
//                        [--format table|json|csv] [--detail K] [--jobs N]
// Exit codes: 0 done, 1 a file could not be read or written or has problems, 2 bad arguments.
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"
#include "mvlCore/system/time/mvlProgress.h"
#include "mvlCore/system/utils/mvlFileName.h"
#include "mvlCrowdReport.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::MorvelCharacter;

// Implements the mvlcrowd command-line tool. main declares the four subcommands with CLI11 and
// rejects bad arguments with exit code 2 before the library starts. It then creates a Library for
// the rest of the run and hands the parsed values to runInfo, runValidate, runConvert or
// runRepartition. Each of those loads characters through loadCharacter, which keeps the messages
// logged during the load. A FileProgressDisplay shows progress only on a terminal. A load that
// returns a nonzero code yields no character, and the caller prints the code's description and the
// kept messages, then returns 1.
enum ExitCode
{
    kDone = 0,
    kFileProblem = 1,
    kBadArguments = 2
};

/// Keeps the library's warnings and errors while it lives, instead of printing them.
class Problems : public mvl::ILogger
{
public:
    void trace(mvl::Log::Module, mvl::Log::Severity severity, const char* message, const char*, int,
               const char*) override
    {
        // Keeps a message only when its severity compares at or below Warning; the file, line and
        // function arguments are dropped.
        if (severity <= mvl::Log::Warning)
            _messages.push_back(message);
    }
    // Copied into std::string, so the vector does not hold the caller's message pointer.
    std::vector<std::string> _messages;
};

/// The library, initialised for the whole run, printing nothing on the console by itself.
class Library
{
public:
    Library()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        // Core logging is limited to Warning.
        mvl::setLogVerbosity(mvl::Log::Core, mvl::Log::Warning);
    }
    // finishCore runs when main returns, after the run function has returned and its characters
    // and results have been destroyed.
    ~Library() { mvl::finishCore(); }
};

/// A loaded character, or the reason it did not load (with the messages logged meanwhile).
struct LoadedCharacter
{
    // Null when the load failed; the loader's code stays in _code.
    std::unique_ptr<MorvelCharacter> _character;
    // -1 until the loader stores the file's version.
    int _version = -1;
    int _code = 0;
    // Warnings and errors logged during the load. info prints them as notes, and validate treats
    // them as problems.
    std::vector<std::string> _messages;
};

/// Percentages of a long run on the terminal's standard error. A transient display erases its
/// line when the run ends, so that quick file loads leave nothing behind; the other one ends
/// with "done".
class TerminalProgress : public mvl::IProgressListener
{
public:
    explicit TerminalProgress(bool transient = false) : _transient(transient) {}

    void onProgressEvent(const mvl::ProgressEvent& event) override
    {
        const mvl::ProgressEvent::Type::Value type = event.getType();
        const bool ended =
            type == mvl::ProgressEvent::Type::Succeeded || type == mvl::ProgressEvent::Type::Failed;
        // Succeeded and Failed both end the run. A transient display erases its line on either,
        // using \r to go to the line start and ESC [K to clear to its end. A lasting display
        // prints done only on success, and on failure shows the percentage. The spaces after done
        // cover leftovers from an earlier line.
        if (ended && _transient)
            std::fprintf(stderr, "\r\033[K");
        else if (type == mvl::ProgressEvent::Type::Succeeded)
            std::fprintf(stderr, "\r%s: done      \n", event.getName().c_str());
        else
            std::fprintf(stderr, "\r%s: %3u%%", event.getName().c_str(),
                         event.getProgressPercentage());
        std::fflush(stderr);
    }

private:
    bool _transient;
};

/// A progress named `name` shown on standard error while it lives, when that is a terminal;
/// get() is null otherwise, so that the library reports nothing.
class FileProgressDisplay
{
public:
    // The terminal listener is transient, so a finished load or write erases its line.
    explicit FileProgressDisplay(const std::string& name)
        : _terminal(true), _progress(new mvl::Progress(name.c_str()))
    {
        // Listens only when standard error is a terminal; the Progress is created either way.
        _shown = isatty(STDERR_FILENO) != 0;
        if (_shown)
            _progress->addListener(&_terminal);
    }
    // The destructor body runs before the members are destroyed, so the listener is detached while
    // _terminal still exists.
    ~FileProgressDisplay() { _progress->removeListener(&_terminal); }
    FileProgressDisplay(const FileProgressDisplay&) = delete;
    FileProgressDisplay& operator=(const FileProgressDisplay&) = delete;

    // Null when nothing is shown, so the loader and writer receive no progress object at all.
    mvl::Progress* get() const { return _shown ? _progress.get() : nullptr; }

private:
    TerminalProgress _terminal;
    mvl::SmartPointer<mvl::Progress> _progress;
    bool _shown = false;
};

LoadedCharacter loadCharacter(const std::string& path)
{
    LoadedCharacter loaded;
    // Constructed before the load so messages logged during it are kept; they are copied out below
    // before it is destroyed.
    Problems problems;
    FileProgressDisplay progress("loading " + path);
    loaded._character = std::make_unique<MorvelCharacter>();
    loaded._code =
        loaded._character->loadCharacterFile(path.c_str(), &loaded._version, progress.get());
    loaded._messages = problems._messages;
    // A nonzero code discards the character, and callers test the null pointer for failure; _code
    // and _messages stay for the report.
    if (loaded._code != 0)
        loaded._character.reset();
    return loaded;
}

bool isXmlPath(const std::string& path)
{
    // The extension is compared with mchr as an exact string; anything else counts as binary.
    return std::string(mvl::FileName(path.c_str()).extension().c_str()) == "mchr";
}

void printLoadFailure(const std::string& path, const LoadedCharacter& loaded)
{
    std::cerr << "mvlcrowd: " << path << ": " << mvl::describeCharacterLoadCode(loaded._code)
              << "\n";
    for (const std::string& message : loaded._messages)
        std::cerr << "  " << message << "\n";
}

// ---- info ----

int runInfo(const std::string& path)
{
    LoadedCharacter loaded = loadCharacter(path);
    if (!loaded._character)
    {
        printLoadFailure(path, loaded);
        return kFileProblem;
    }
    const MorvelCharacter& c = *loaded._character;
    const mvl::GenericSpecificConverterMapping& mapping = c.getConverterMapping();
    const mvl::HierarchicalSkeletonDescription* skeleton = mapping.getSkeletonDescription();
    // The format shown is inferred from the path's extension, the same rule the convert check
    // applies.
    std::cout << "file:            " << path << "\n"
              << "format:          " << (isXmlPath(path) ? "XML" : "binary") << ", version "
              << loaded._version << "\n"
              << "character:       " << c._name.c_str() << "\n";
    // A mapping without a skeleton description leaves the skeleton line out. A skeleton without a
    // root bone prints - in place of its name.
    if (skeleton != nullptr)
        std::cout << "skeleton:        " << skeleton->getName().c_str() << ", "
                  << skeleton->getBoneCount() << " bones, root "
                  << (skeleton->getRootBone() ? skeleton->getRootBone()->getName().c_str() : "-")
                  << "\n";
    std::cout << "mapping:         pelvis bone " << mapping.getPelvisBoneIndex() << ", "
              << mapping.getSpineBones().size() << " spines, " << mapping.getLimbBones().size()
              << " limbs, " << mapping.getEffectorBones().size() << " effectors\n"
              << "assets:          " << c._mainAssetGroups.size() << " main groups, "
              << c._allAssetGroups.size() << " groups, " << c._meshAssets.size() << " meshes, "
              << c._geometryAssets.size() << " geometry files, " << c._shadingGroups.size()
              << " shading groups, " << c._shaderAssets.size() << " shaders, "
              << c._shaderAttributes.size() << " shader attributes\n"
              << "rendering types: " << c._renderingTypes.size() << "\n";
    for (size_t t = 0; t < c._renderingTypes.size(); ++t)
    {
        const mvl::RenderingType& type = c._renderingTypes[t];
        std::cout << "  " << t << " " << type._name.c_str() << " (" << type._weightOverrides.size()
                  << " weight overrides";
        // A negative parent index prints no parent.
        if (type._parentRenderingType >= 0 && size_t(type._parentRenderingType) < t + 1000000)
            std::cout << ", parent " << type._parentRenderingType;
        std::cout << ")\n";
    }
    // Messages from a load that succeeded are printed as notes and leave the exit code at 0,
    // unlike in validate.
    for (const std::string& message : loaded._messages)
        std::cout << "note: " << message << "\n";
    return kDone;
}

// ---- validate ----

int runValidate(const std::vector<std::string>& paths)
{
    // Every path is tried even after a failure, so one run lists all bad files; any failure or
    // reported problem makes the code 1.
    int result = kDone;
    for (const std::string& path : paths)
    {
        LoadedCharacter loaded = loadCharacter(path);
        if (!loaded._character)
        {
            printLoadFailure(path, loaded);
            result = kFileProblem;
            continue;
        }
        // A file that loads but needed repairs (references outside the character's arrays,
        // weights longer than the children) is reported with the loader's own messages.
        if (!loaded._messages.empty())
        {
            std::cerr << "mvlcrowd: " << path << ": " << loaded._messages.size() << " problem(s)\n";
            for (const std::string& message : loaded._messages)
                std::cerr << "  " << message << "\n";
            result = kFileProblem;
            continue;
        }
        std::cout << path << ": ok (version " << loaded._version << ")\n";
    }
    return result;
}

// ---- convert ----

int runConvert(const std::string& in, const std::string& out, int version, bool xml, bool binary)
{
    // The loaders choose the form by extension, so the form written must match it.
    if ((xml && !isXmlPath(out)) || (binary && isXmlPath(out)))
    {
        std::cerr << "mvlcrowd: " << out << ": character files are read as XML exactly when "
                  << "their extension is .mchr; choose an output name that matches "
                  << (xml ? "--xml" : "--binary") << "\n";
        // For example, --xml with t.bin or --binary with t.mchr stops here with code 2 before the
        // input is loaded.
        return kBadArguments;
    }
    LoadedCharacter loaded = loadCharacter(in);
    if (!loaded._character)
    {
        printLoadFailure(in, loaded);
        return kFileProblem;
    }
    FileProgressDisplay progress("writing " + out);
    // Any nonzero result from the save, such as for a path in a folder that does not exist,
    // becomes exit code 1.
    if (loaded._character->saveCharacterFile(out.c_str(), version, progress.get()) != 0)
    {
        std::cerr << "mvlcrowd: " << out << ": cannot be written\n";
        return kFileProblem;
    }
    // The version printed for the output is the one requested, not one read back from the written
    // file.
    std::cout << in << " (version " << loaded._version << ") -> " << out << " (version " << version
              << ", " << (isXmlPath(out) ? "XML" : "binary") << ")\n";
    return kDone;
}

// ---- repartition ----

struct RepartitionArguments
{
    std::vector<std::string> _characters;
    // -1 means not given; main rejects a repartition where this is unset and _associations is
    // empty.
    long long _entities = -1;
    std::string _associations;
    // -1 leaves the seed of the association set as it is.
    long long _seed = -1;
    std::string _format = "table";
    // -1 means every entity is printed in detail.
    long long _detail = -1;
    // 0 means no job scheduler is set up.
    unsigned _jobs = 0;
};

int runRepartition(const RepartitionArguments& arguments)
{
    // Owns the characters for the whole run. Vector growth moves the unique_ptr, not the
    // character, so the raw pointers taken below stay valid.
    std::vector<LoadedCharacter> loaded;
    mvl::PODArray<MorvelCharacter*> characters;
    for (const std::string& path : arguments._characters)
    {
        loaded.push_back(loadCharacter(path));
        if (!loaded.back()._character)
        {
            printLoadFailure(path, loaded.back());
            // The first file that fails to load ends the run with code 1; later files are not
            // tried.
            return kFileProblem;
        }
        characters.push_back(loaded.back()._character.get());
    }
    mvl::AssetAssociations crowd;
    if (!arguments._associations.empty())
    {
        Problems problems;
        // This logger lives only around the read, so its messages concern the association file
        // alone.
        if (!mvl::loadCAAFile(crowd, arguments._associations.c_str()))
        {
            std::cerr << "mvlcrowd: " << arguments._associations << ": cannot be read\n";
            for (const std::string& message : problems._messages)
                std::cerr << "  " << message << "\n";
            return kFileProblem;
        }
    }
    else
    {
        // N entities for each character and each of its rendering types (the default rendering
        // type for a character without any), in that order.
        for (size_t c = 0; c < characters.size(); ++c)
        {
            int types = int(characters[c]->_renderingTypes.size());
            // With two rendering types and --entities 3, a character gets entities of type 0 and
            // then of type 1, six in all. A character with no types makes one pass with t = -1.
            // Ids continue across characters, so each id equals the entity's index.
            for (int t = types == 0 ? -1 : 0; t < std::max(types, 0); ++t)
                for (long long i = 0; i < arguments._entities; ++i)
                {
                    int e = int(crowd._entityRenderInfo.size());
                    crowd._entityRenderInfo.push_back(mvl::RenderInfo(e, int(c), t));
                }
        }
    }
    // Applied after the entities are set up, so --seed overrides a seed read from the association
    // file. The range check in main keeps the cast within 32 bits.
    if (arguments._seed >= 0)
        crowd._rngSeed = static_cast<unsigned int>(arguments._seed);

    mvl::JobScheduler scheduler;
    mvl::RepartitionOptions options;
    if (arguments._jobs > 0)
    {
        // Threads start only when --jobs is given; otherwise options._scheduler stays unset.
        scheduler.initialize(arguments._jobs, 256);
        options._scheduler = &scheduler;
    }
    TerminalProgress terminal;
    mvl::SmartPointer<mvl::Progress> progress(new mvl::Progress("repartition"));
    // Progress is shown only on a terminal and only for at least 200000 entities; otherwise
    // options._progress stays unset.
    if (isatty(STDERR_FILENO) && crowd._entityRenderInfo.size() >= 200000)
    {
        progress->addListener(&terminal);
        options._progress = progress.get();
    }
    mvl::RepartitionResult meshes;
    mvl::ShaderAssetDataContainer shaderValues;
    {
        Problems problems; // the warnings of skipped entities are reported in the summary
        mvl::computeAssetAssociations(meshes, crowd, characters, mvl::Array<mvl::AssetOverride>(),
                                      options);
        // Only the mesh repartition receives the options with the scheduler and progress; the
        // shader values call takes neither.
        mvl::computeCharacterShaderData(shaderValues, crowd, characters, 0, nullptr, nullptr, 0,
                                        nullptr, nullptr, mvl::Array<mvl::ShaderOverride>());
        // The scheduler is shut down after both computations and before the report is written.
        if (arguments._jobs > 0)
            scheduler.uninitialize();
        // The report receives the messages logged by both computations while this logger lived.
        CrowdReport report(crowd, characters, meshes, shaderValues, problems._messages);
        // Without --detail, every entity is printed in detail; --detail 4 limits the detailed list
        // to four entities.
        size_t detail =
            arguments._detail < 0 ? crowd._entityRenderInfo.size() : size_t(arguments._detail);
        report.write(std::cout, arguments._format, detail);
    }
    // Detached after the report scope closes, while terminal, declared earlier in this function,
    // is still alive.
    progress->removeListener(&terminal);
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Inspects, checks and converts crowd character files, and runs the crowd "
                 "repartition (which meshes, geometry file and shader values each entity gets)."};
    // Exactly one subcommand is required, so none or an unknown one is a parse error with exit
    // code 2.
    app.require_subcommand(1);

    std::string infoFile;
    CLI::App* info = app.add_subcommand("info", "Format, version, skeleton, mapping, assets and "
                                                "rendering types of a character file");
    info->add_option("FILE", infoFile, "Character file (.mchr: XML, otherwise binary)")
        ->required()
        ->check(CLI::ExistingFile);

    std::vector<std::string> validateFiles;
    CLI::App* validate = app.add_subcommand(
        "validate", "Loads each file with every check; exit code 1 when any has a problem");
    validate->add_option("FILE", validateFiles, "Character files")->required();

    std::string convertIn, convertOut;
    // Version 6 is written unless --version chooses a value from 3 to 6.
    int convertVersion = 6;
    bool toXml = false, toBinary = false;
    CLI::App* convert = app.add_subcommand("convert", "Writes a character file in another "
                                                      "version or form");
    convert->add_option("IN", convertIn, "Character file to read")
        ->required()
        ->check(CLI::ExistingFile);
    convert->add_option("OUT", convertOut, "File to write (.mchr: XML, otherwise binary)")
        ->required();
    convert->add_option("--version", convertVersion, "File version to write")
        ->check(CLI::Range(3, 6));
    CLI::Option* xmlFlag = convert->add_flag("--xml", toXml, "Write XML (OUT must end in .mchr)");
    // Giving both --xml and --binary is a parse error.
    convert->add_flag("--binary", toBinary, "Write binary (OUT must not end in .mchr)")
        ->excludes(xmlFlag);

    RepartitionArguments repartitionArguments;
    CLI::App* repartition = app.add_subcommand(
        "repartition", "Chooses every entity's meshes and shader values and prints them with a "
                       "summary of the picks against the weights");
    repartition
        ->add_option("CHARACTER", repartitionArguments._characters,
                     "Character files; their order gives the character indices")
        ->required()
        ->check(CLI::ExistingFile);
    // From 0 to 100000000 entities for each character and rendering type.
    CLI::Option* entities = repartition
                                ->add_option("--entities", repartitionArguments._entities,
                                             "Entities per character and rendering type")
                                ->check(CLI::Range(0LL, 100000000LL));
    // Giving --associations together with --entities is a parse error, exit code 2.
    repartition
        ->add_option("--associations", repartitionArguments._associations,
                     "Asset-association file giving the entities and the seed")
        ->check(CLI::ExistingFile)
        ->excludes(entities);
    // The upper bound is the largest 32-bit unsigned value, matching the later cast to unsigned
    // int.
    repartition->add_option("--seed", repartitionArguments._seed, "Seed of the shader values")
        ->check(CLI::Range(0LL, 4294967295LL));
    repartition->add_option("--format", repartitionArguments._format, "Output form")
        ->check(CLI::IsMember({"table", "json", "csv"}));
    repartition
        ->add_option("--detail", repartitionArguments._detail,
                     "Entities printed in detail (default: all)")
        ->check(CLI::NonNegativeNumber);
    // At most 256 worker threads; 0 means no scheduler.
    repartition
        ->add_option("--jobs", repartitionArguments._jobs,
                     "Worker threads for the (character, rendering type) groups")
        ->check(CLI::Range(0u, 256u));

    try
    {
        app.parse(argc, argv);
        // The need for one of --entities or --associations is checked here and raised as a CLI11
        // RequiredError, so it gets the same handling and exit code 2 as other parse errors.
        if (repartition->parsed() && repartitionArguments._associations.empty() &&
            repartitionArguments._entities < 0)
            throw CLI::RequiredError("--entities or --associations");
    }
    catch (const CLI::ParseError& error)
    {
        // app.exit prints the help or the error and returns CLI11's code; 0, as for --help, maps
        // to kDone and any other code to 2.
        int code = app.exit(error);
        return code == 0 ? kDone : kBadArguments;
    }

    // Created only after parsing succeeds, so bad arguments never start the library.
    Library library;
    if (info->parsed())
        return runInfo(infoFile);
    if (validate->parsed())
        return runValidate(validateFiles);
    if (convert->parsed())
        return runConvert(convertIn, convertOut, convertVersion, toXml, toBinary);
    // require_subcommand(1) means one subcommand was parsed, so reaching this line means
    // repartition.
    return runRepartition(repartitionArguments);
}
