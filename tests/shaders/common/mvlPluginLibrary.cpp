// Reads the dynamic symbol table and the needed-library list of a plug-in's ELF file.
#include "mvlPluginLibrary.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace mvl
{
namespace test
{
namespace
{

// A whole ELF file with bounds-checked access to its section headers and tables.
class ElfFile
{
public:
    // Reads the whole file into memory. An unreadable file gives an empty buffer, which at
    // rejects, so the object is simply invalid.
    explicit ElfFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        _bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto* header = at<Elf64_Ehdr>(0);
        // Accepts only a 64-bit ELF file with the standard section header size, because section
        // offsets below step by sizeof(Elf64_Shdr).
        _valid = header != nullptr && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                 header->e_ident[EI_CLASS] == ELFCLASS64 &&
                 header->e_shentsize == sizeof(Elf64_Shdr);
        if (_valid)
        {
            _header = *header;
        }
    }

    bool isValid() const { return _valid; }

    // The first section of `type`, or null.
    const Elf64_Shdr* section(Elf64_Word type) const
    {
        // An invalid file leaves _header zeroed, so e_shnum is 0 and no section is found.
        for (unsigned i = 0; i < _header.e_shnum; ++i)
        {
            const auto* shdr = at<Elf64_Shdr>(_header.e_shoff + i * sizeof(Elf64_Shdr));
            if (shdr != nullptr && shdr->sh_type == type)
            {
                return shdr;
            }
        }
        return nullptr;
    }

    const Elf64_Shdr* sectionAt(Elf64_Word index) const
    {
        if (index >= _header.e_shnum)
        {
            return nullptr;
        }
        return at<Elf64_Shdr>(_header.e_shoff + index * sizeof(Elf64_Shdr));
    }

    // NUL-terminated string at `offset` of string table `table`, or "" when out of bounds.
    std::string string(const Elf64_Shdr* table, std::size_t offset) const
    {
        // Rejects offsets past the table and tables that extend beyond the file.
        if (table == nullptr || offset >= table->sh_size ||
            table->sh_offset + table->sh_size > _bytes.size())
        {
            return "";
        }
        const char* begin = _bytes.data() + table->sh_offset + offset;
        const std::size_t limit = table->sh_size - offset;
        // strnlen stops at the table's end when the string has no NUL inside the table.
        return std::string(begin, strnlen(begin, limit));
    }

    template <class T> const T* at(std::size_t offset) const
    {
        // Written as size - offset so that offset + sizeof(T) cannot overflow.
        if (offset > _bytes.size() || _bytes.size() - offset < sizeof(T))
        {
            return nullptr;
        }
        return reinterpret_cast<const T*>(_bytes.data() + offset);
    }

private:
    std::vector<char> _bytes;
    Elf64_Ehdr _header = {};
    bool _valid = false;
};

std::string demangle(const std::string& name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed below. Names that are not C++ mangled names,
    // such as NodeLoader, fail to demangle and come back unchanged.
    char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr)
    {
        return name;
    }
    std::string result(readable);
    std::free(readable);
    return result;
}

} // namespace

std::vector<DynamicSymbol> definedDynamicSymbols(const std::string& path)
{
    std::vector<DynamicSymbol> symbols;
    const ElfFile elf(path);
    EXPECT_TRUE(elf.isValid()) << path;
    const Elf64_Shdr* dynsym = elf.isValid() ? elf.section(SHT_DYNSYM) : nullptr;
    EXPECT_NE(dynsym, nullptr) << path << " has no dynamic symbol table";
    if (dynsym == nullptr)
    {
        return symbols;
    }
    // sh_link of the symbol table gives the index of its string table.
    const Elf64_Shdr* names = elf.sectionAt(dynsym->sh_link);
    const std::size_t count = dynsym->sh_size / sizeof(Elf64_Sym);
    // Starts at 1 because entry 0 of an ELF symbol table is the reserved null symbol.
    for (std::size_t i = 1; i < count; ++i)
    {
        const auto* sym = elf.at<Elf64_Sym>(dynsym->sh_offset + i * sizeof(Elf64_Sym));
        if (sym == nullptr)
        {
            ADD_FAILURE() << path << ": truncated dynamic symbol table";
            break;
        }
        const unsigned bind = ELF64_ST_BIND(sym->st_info);
        // Undefined entries are imports, and local bindings are not visible to the loader, so both
        // are skipped.
        if (sym->st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
        {
            continue;
        }
        const std::string name = elf.string(names, sym->st_name);
        symbols.push_back({name, demangle(name)});
    }
    return symbols;
}

std::vector<std::string> neededLibraries(const std::string& path)
{
    std::vector<std::string> needed;
    const ElfFile elf(path);
    EXPECT_TRUE(elf.isValid()) << path;
    const Elf64_Shdr* dynamic = elf.isValid() ? elf.section(SHT_DYNAMIC) : nullptr;
    // A file without a dynamic section gives an empty list and, unlike definedDynamicSymbols, no
    // failure.
    if (dynamic == nullptr)
    {
        return needed;
    }
    const Elf64_Shdr* names = elf.sectionAt(dynamic->sh_link);
    const std::size_t count = dynamic->sh_size / sizeof(Elf64_Dyn);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* entry = elf.at<Elf64_Dyn>(dynamic->sh_offset + i * sizeof(Elf64_Dyn));
        // DT_NULL ends the dynamic array, so any entries after it are ignored.
        if (entry == nullptr || entry->d_tag == DT_NULL)
        {
            break;
        }
        if (entry->d_tag == DT_NEEDED)
        {
            needed.push_back(elf.string(names, entry->d_un.d_val));
        }
    }
    return needed;
}

std::string findSymbol(const std::string& path, const std::string& readable)
{
    // Reads and parses the file again on every call, and returns the first symbol whose demangled
    // form matches.
    for (const DynamicSymbol& symbol : definedDynamicSymbols(path))
    {
        if (symbol.readable == readable)
        {
            return symbol.name;
        }
    }
    return "";
}

} // namespace test
} // namespace mvl
