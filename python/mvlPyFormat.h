// The choice between the XML and the binary form of a file, from the caller's `format` argument
// or, when it is None, from the file.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pybind11/pybind11.h>
#include <string>

namespace mvl
{
namespace python
{

/// How the form is decided when the caller gives none.
enum class FormatRule
{
    /// XML when the file's first byte past blanks (and a UTF-8 byte-order mark) is '<'.
    SniffContent,
    /// XML when the extension is ".xml", ignoring case.
    Extension,
};

/// True for "xml", false for "binary", nothing for None; ValueError for anything else.
inline std::optional<bool> parseFormat(const std::optional<std::string>& format)
{
    if (!format)
        return std::nullopt;
    if (*format == "xml")
        return true;
    if (*format == "binary")
        return false;
    throw pybind11::value_error("format must be 'xml', 'binary' or None, not '" + *format + "'");
}

inline bool startsWithMarkup(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    int position = 0;
    while (in.get(c))
    {
        bool byteOrderMark =
            position < 3 && static_cast<unsigned char>(c) == (position == 0   ? 0xEF
                                                              : position == 1 ? 0xBB
                                                                              : 0xBF);
        ++position;
        if (!byteOrderMark && !std::isspace(static_cast<unsigned char>(c)))
            return c == '<';
    }
    return false;
}

/// Whether to use the XML form: the caller's format, else the rule.
inline bool chooseXml(const std::optional<std::string>& format, const std::filesystem::path& path,
                      FormatRule rule)
{
    if (std::optional<bool> xml = parseFormat(format))
        return *xml;
    if (rule == FormatRule::SniffContent)
        return startsWithMarkup(path);
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xml";
}

} // namespace python
} // namespace mvl
