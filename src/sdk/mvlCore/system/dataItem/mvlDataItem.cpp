// DataItem: tree operations, typed attribute conversions, text dump and the Vector3 token reader.
#include "mvlCore/system/dataItem/mvlDataItem.h"

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/system/dataItem/mvlTextConversionPrivate.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <istream>
#include <string>

namespace mvl
{
namespace
{

// ASCII case-insensitive equality with a lower-case word.
bool equalsLowerCase(const char* text, const char* lowerWord)
{
    // The loop walks the lower-case word, so a shorter text stops on its '\0', which matches no
    // letter. Only A to Z are folded: "FaLsE" matches "false".
    for (; *lowerWord != '\0'; ++text, ++lowerWord)
    {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *lowerWord)
            return false;
    }
    // The text must end exactly where the word ends, so "falsey" fails here.
    return *text == '\0';
}

// Pre-order collection of the items named name below item (each child, then its subtree).
template <typename ItemPointer>
void collectChildren(const DataItem& item, const char* name, bool recursive,
                     PODArray<ItemPointer>& out)
{
    // A match is pushed before its own subtree is searched: for a/b/b with name "b", the outer b
    // comes first and the inner b second.
    for (unsigned int i = 0, count = item.getChildrenCount(); i < count; ++i)
    {
        const DataItem& child = item.getChildAt(i);
        if (strcmp(child.getName().c_str(), name) == 0)
            out.push_back(const_cast<ItemPointer>(&child));
        if (recursive)
            collectChildren(child, name, recursive, out);
    }
}

} // namespace

DataItem::DataItem(const char* name) : _name(name) {}

DataItem::DataItem(const DataItem& other) = default;

DataItem::DataItem(DataItem&& other) noexcept
    : _name(std::move(other._name)), _content(std::move(other._content)),
      _attributes(std::move(other._attributes)), _children(std::move(other._children))
{
}

DataItem& DataItem::operator=(const DataItem& other)
{
    // Without this test, self-assignment would copy the item and then move the copy over itself,
    // which is needless work.
    if (this != &other)
    {
        // Copy first: other may be a descendant of this item.
        DataItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DataItem& DataItem::operator=(DataItem&& other) noexcept
{
    if (this != &other)
    {
        // other may live inside this item's subtree: detach it before the old subtree goes.
        MvlString name(std::move(other._name));
        MvlString content(std::move(other._content));
        Array<AttributeItem> attributes(std::move(other._attributes));
        Array<DataItem> children(std::move(other._children));
        // The old members are released only from here on. other's strings and arrays already sit
        // in the locals, so destroying an old child that contained other loses nothing.
        _name = std::move(name);
        _content = std::move(content);
        _attributes = std::move(attributes);
        _children = std::move(children);
    }
    return *this;
}

DataItem::~DataItem() = default;

void DataItem::clear()
{
    // _name is left alone, so a cleared item is still found by getChild under its old name.
    _content.clear();
    _attributes.clear();
    _children.clear();
}

DataItem& DataItem::addChild()
{
    return _children.emplace_back("root");
}

const DataItem* DataItem::getChild(const char* name) const
{
    // This is a linear, case-sensitive strcmp scan in child order, returning a pointer into
    // _children.
    for (const DataItem& child : _children)
        if (strcmp(child._name.c_str(), name) == 0)
            return &child;
    return nullptr;
}

DataItem* DataItem::touchChild(const char* name)
{
    // The const lookup is reused. Writing through the result is allowed because this overload is
    // reached only through a non-const item.
    return const_cast<DataItem*>(static_cast<const DataItem*>(this)->getChild(name));
}

PODArray<const DataItem*> DataItem::getChildren(const char* name, bool recursive) const
{
    PODArray<const DataItem*> result;
    collectChildren(*this, name, recursive, result);
    return result;
}

PODArray<DataItem*> DataItem::touchChildren(const char* name, bool recursive)
{
    PODArray<DataItem*> result;
    collectChildren(*this, name, recursive, result);
    return result;
}

void DataItem::addAttribute(const char* name, const char* value)
{
    _attributes.emplace_back(MvlString(name), MvlString(value));
}

const MvlString* DataItem::findAttribute(const char* name) const
{
    // The returned pointer points into _attributes, so any later append that grows the array may
    // move it.
    for (const AttributeItem& attribute : _attributes)
        if (strcmp(attribute._name.c_str(), name) == 0)
            return &attribute._value;
    return nullptr;
}

// ---- typed writes ----

template <> void DataItem::addAttribute<MvlString>(const char* name, const MvlString& value)
{
    _attributes.emplace_back(MvlString(name), value);
}

template <> void DataItem::addAttribute<unsigned long>(const char* name, const unsigned long& value)
{
    // The format helpers write at most kNumberTextSize - 1 characters plus a terminator, and
    // return the length so that MvlString need not scan for it.
    char buffer[text::kNumberTextSize];
    size_t length = text::formatUnsigned(buffer, value);
    _attributes.emplace_back(MvlString(name), MvlString(buffer, length));
}

template <> void DataItem::addAttribute<unsigned int>(const char* name, const unsigned int& value)
{
    char buffer[text::kNumberTextSize];
    size_t length = text::formatUnsigned(buffer, value);
    _attributes.emplace_back(MvlString(name), MvlString(buffer, length));
}

template <> void DataItem::addAttribute<int>(const char* name, const int& value)
{
    char buffer[text::kNumberTextSize];
    // The int is widened to long long for formatting: -42 gives "-42".
    size_t length = text::formatInt(buffer, value);
    _attributes.emplace_back(MvlString(name), MvlString(buffer, length));
}

template <> void DataItem::addAttribute<float>(const char* name, const float& value)
{
    char buffer[text::kNumberTextSize];
    // Trailing zeros are dropped in the general format, so 1.5f gives "1.5".
    size_t length = text::formatFloat(buffer, value);
    _attributes.emplace_back(MvlString(name), MvlString(buffer, length));
}

template <> void DataItem::addAttribute<bool>(const char* name, const bool& value)
{
    _attributes.emplace_back(MvlString(name), MvlString(value ? "1" : "0", 1));
}

// ---- typed reads ----

template <> int DataItem::getAttribute<int>(const char* name, const int& fallback) const
{
    const MvlString* text = findAttribute(name);
    int value;
    // parseInt runs only when the attribute exists. It skips leading white space and ignores
    // trailing text, so " 12x" gives 12, while "abc" or "9999999999" gives fallback even though
    // parseInt stored 0 or INT32_MAX in value.
    return text != nullptr && text::parseInt(text->c_str(), value) ? value : fallback;
}

template <>
unsigned int DataItem::getAttribute<unsigned int>(const char* name,
                                                  const unsigned int& fallback) const
{
    const MvlString* text = findAttribute(name);
    unsigned int value;
    // A leading minus is negated modulo 2^32, as a stream does, so "-1" reads as 4294967295.
    return text != nullptr && text::parseUnsigned(text->c_str(), value) ? value : fallback;
}

template <> float DataItem::getAttribute<float>(const char* name, const float& fallback) const
{
    const MvlString* text = findAttribute(name);
    float value;
    return text != nullptr && text::parseFloat(text->c_str(), value) ? value : fallback;
}

template <> bool DataItem::getAttribute<bool>(const char* name, const bool& fallback) const
{
    const MvlString* text = findAttribute(name);
    // Text that stringToBool cannot read, such as "yes", also gives fallback.
    return text != nullptr ? stringToBool(text->c_str(), fallback) : fallback;
}

template <>
MvlString DataItem::getAttribute<MvlString>(const char* name, const MvlString& fallback) const
{
    const MvlString* text = findAttribute(name);
    return text != nullptr ? *text : fallback;
}

template <> int DataItem::getAttribute<int>(const char* name) const
{
    const MvlString* text = findAttribute(name);
    // The parse result is ignored, so whatever parseInt stored is returned: 0 for "abc", INT32_MAX
    // for "9999999999", INT32_MIN for "-9999999999".
    int value = 0;
    if (text != nullptr)
        text::parseInt(text->c_str(), value);
    return value;
}

template <> unsigned int DataItem::getAttribute<unsigned int>(const char* name) const
{
    const MvlString* text = findAttribute(name);
    // An overflowing text such as "99999999999" gives UINT32_MAX; text with no digits gives 0.
    unsigned int value = 0;
    if (text != nullptr)
        text::parseUnsigned(text->c_str(), value);
    return value;
}

template <> float DataItem::getAttribute<float>(const char* name) const
{
    const MvlString* text = findAttribute(name);
    // On overflow parseFloat stores the largest finite float, so "1e99" gives about 3.4e38 rather
    // than infinity.
    float value = 0.0f;
    if (text != nullptr)
        text::parseFloat(text->c_str(), value);
    return value;
}

template <> bool DataItem::getAttribute<bool>(const char* name) const
{
    return getAttribute<bool>(name, false);
}

template <> MvlString DataItem::getAttribute<MvlString>(const char* name) const
{
    const MvlString* attribute = findAttribute(name);
    if (attribute == nullptr)
    {
        // If assertFailedOutput returns, an empty string is given back to the caller.
        assertFailedOutput("attribute != NULL", __FILE__, "getAttribute<mvl::MvlString>", __LINE__,
                           "no attribute of name : %s", name);
        return MvlString();
    }
    return *attribute;
}

template <>
std::pair<MvlString, MvlString> DataItem::getAttribute<MvlString>(unsigned int index) const
{
    // index must be below getAttributesCount().
    const AttributeItem& attribute = _attributes[index];
    return std::pair<MvlString, MvlString>(attribute._name, attribute._value);
}

template <> std::pair<MvlString, bool> DataItem::getAttribute<bool>(unsigned int index) const
{
    const AttributeItem& attribute = _attributes[index];
    // The conversion uses fallback false: ("flag", "TRUE") gives true, and ("flag", "yes") gives
    // false.
    return std::pair<MvlString, bool>(attribute._name,
                                      stringToBool(attribute._value.c_str(), false));
}

template <> MvlString DataItem::getContent<MvlString>() const
{
    return _content;
}

template <> MvlString DataItem::getContent<MvlString>(const MvlString& fallback) const
{
    // Only zero length counts as empty, so content holding a single space is returned as it is.
    return _content.empty() ? fallback : _content;
}

template <> bool DataItem::getContent<bool>() const
{
    return getContent<bool>(false);
}

template <> bool DataItem::getContent<bool>(const bool& fallback) const
{
    // Non-empty content that stringToBool cannot read gives false, not fallback: with fallback
    // true, the content "yes" returns false.
    return _content.empty() ? fallback : stringToBool(_content.c_str(), false);
}

// ---- text dump ----

MvlString DataItem::traceDataItems(MvlString& indent) const
{
    MvlString out;
    appendTrace(out, indent);
    return out;
}

void DataItem::appendTrace(MvlString& out, MvlString& indent) const
{
    // For item "a" with content "x", attribute k=v and child "b", the output is "a[x] k=v\n"
    // followed by "   b\n".
    out += indent;
    out += _name;
    if (!_content.empty())
    {
        out += "[";
        out += _content;
        out += "]";
    }
    for (const AttributeItem& attribute : _attributes)
    {
        out += " ";
        out += attribute._name;
        out += "=";
        out += attribute._value;
    }
    out += "\n";
    for (const DataItem& child : _children)
    {
        // The indent grows by three characters before each child and is cut back by the same three
        // after it, so the caller's string ends as it started.
        indent += "   ";
        child.appendTrace(out, indent);
        indent.erase(indent.length() - 3, 3);
    }
}

// ---- free functions ----

bool stringToBool(const char* text, bool fallback)
{
    if (text == nullptr)
        return fallback;
    // The comparison is exact, so " 0" or "00" does not match and falls through to fallback.
    if (strcmp(text, "0") == 0 || equalsLowerCase(text, "false"))
        return false;
    if (strcmp(text, "1") == 0 || equalsLowerCase(text, "true"))
        return true;
    return fallback;
}

template <> bool fromString<float>(const MvlString& text, float& value)
{
    return text::parseFloat(text.c_str(), value);
}

std::istream& operator>>(std::istream& in, Vector3& v)
{
    // in >> token skips leading white space and stops at the next white space. A failed read
    // leaves token empty, and the length test below rejects it.
    std::string token;
    in >> token;
    if (token.size() <= 4)
        return in;
    // The outer characters are dropped without being checked, so "[1,2,3]" reads the same as
    // "(1,2,3)".
    MvlString inner(token.data() + 1, token.size() - 2);
    Array<MvlString> parts;
    split(inner, MvlString(","), parts);
    // A token such as "(1,2,3,4)" gives four parts and leaves v unchanged.
    if (parts.size() != 3)
        return in;
    // The parse results are ignored. parseFloat stores 0 when a part holds no number, so "(1,a,3)"
    // gives (1,0,3).
    text::parseFloat(parts[0].c_str(), v.x);
    text::parseFloat(parts[1].c_str(), v.y);
    text::parseFloat(parts[2].c_str(), v.z);
    return in;
}

} // namespace mvl
