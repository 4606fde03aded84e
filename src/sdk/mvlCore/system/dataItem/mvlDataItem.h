// DataItem: an in-memory XML element (name, text, ordered attributes, ordered children).
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

#include <iosfwd>
#include <utility>

namespace mvl
{

struct Vector3;

/// One XML element held by value: copying an item copies its whole subtree. References and
/// pointers to children are invalidated when the children array grows, so writers that fill a
/// child while adding its siblings reserve the array first (reserveChildren). Not thread-safe:
/// one writer or many readers.
class MVL_API DataItem
{
public:
    /// One attribute: name and value text.
    struct AttributeItem
    {
        MvlString _name;
        MvlString _value;
    };

    /// Empty item (no content, attributes or children) with that name.
    explicit DataItem(const char* name = "root");
    /// Item taking over both strings.
    DataItem(MvlString&& name, MvlString&& content) noexcept
        : _name(std::move(name)), _content(std::move(content))
    {
    }
    DataItem(const DataItem& other);
    DataItem(DataItem&& other) noexcept;
    DataItem& operator=(const DataItem& other);
    DataItem& operator=(DataItem&& other) noexcept;
    virtual ~DataItem();

    const MvlString& getName() const { return _name; }
    void setName(const char* name) { _name = name; }
    void setName(const MvlString& name) { _name = name; }
    void setName(MvlString&& name) { _name = std::move(name); }
    const MvlString& getContentText() const { return _content; }
    void setContent(const char* content) { _content = content; }
    void setContent(const MvlString& content) { _content = content; }
    void setContent(MvlString&& content) { _content = std::move(content); }
    /// Empties content, attributes and children; the name stays.
    void clear();

    /// Appends a new child named "root" (callers rename it) and returns it.
    DataItem& addChild();
    /// Appends a child taking over both strings and returns it.
    DataItem& addChild(MvlString&& name, MvlString&& content)
    {
        return _children.emplace_back(std::move(name), std::move(content));
    }
    /// Makes room for n children / attributes in all, so that adding up to n moves nothing. The
    /// capacity becomes exactly n when it has to grow.
    void reserveChildren(size_t n)
    {
        if (n > _children.capacity())
            _children.set_capacity(n);
    }
    void reserveAttributes(size_t n)
    {
        if (n > _attributes.capacity())
            _attributes.set_capacity(n);
    }

    unsigned int getChildrenCount() const { return static_cast<unsigned int>(_children.size()); }
    unsigned int getAttributesCount() const
    {
        return static_cast<unsigned int>(_attributes.size());
    }
    /// The child / attribute at a position below the count.
    const DataItem& getChildAt(unsigned int index) const { return _children[index]; }
    DataItem& touchChildAt(unsigned int index) { return _children[index]; }
    const AttributeItem& getAttributeItem(unsigned int index) const { return _attributes[index]; }
    AttributeItem& touchAttributeItem(unsigned int index) { return _attributes[index]; }

    /// First child with that name, or null.
    const DataItem* getChild(const char* name) const;
    DataItem* touchChild(const char* name);
    /// Children with that name in order; when recursive, each child is followed by the matching
    /// items of its own subtree (pre-order). The pointers stay valid until the tree changes.
    PODArray<const DataItem*> getChildren(const char* name, bool recursive) const;
    PODArray<DataItem*> touchChildren(const char* name, bool recursive);

    /// Appends (name, value); names need not be unique (lookups take the first).
    void addAttribute(const char* name, const char* value);
    /// Appends (name, value), taking over both strings.
    void appendAttribute(MvlString&& name, MvlString&& value)
    {
        _attributes.emplace_back(std::move(name), std::move(value));
    }
    /// Appends (name, text of value) for MvlString, unsigned long, unsigned int, int, float and
    /// bool: integers in decimal, float with up to 32 significant digits (0.1f gives
    /// "0.100000001490116119384765625"), bool as "0" or "1".
    template <typename T> void addAttribute(const char* name, const T& value);

    /// Value text of the first attribute with that name, or null when there is none.
    const MvlString* findAttribute(const char* name) const;
    bool hasAttribute(const char* name) const { return findAttribute(name) != nullptr; }

    /// The first attribute of that name converted to T (int, unsigned int, float: decimal number
    /// read as the standard streams read it; bool: stringToBool; MvlString: the text). The
    /// fallback is returned when the attribute is absent and, for numbers, when its text is
    /// empty or holds no number.
    template <typename T> T getAttribute(const char* name, const T& fallback) const;
    /// As above without a fallback: an absent or unreadable number gives what a stream stores
    /// (0, or the nearest limit when out of range); bool falls back to false. An absent string
    /// attribute is reported ("no attribute of name : %s") and gives "".
    template <typename T> T getAttribute(const char* name) const;
    /// Name and converted value of the attribute at a position (T = MvlString or bool).
    template <typename T> std::pair<MvlString, T> getAttribute(unsigned int index) const;

    /// The content (T = MvlString or bool, as stringToBool with fallback false); the fallback
    /// (or "" / false) when the content is empty.
    template <typename T> T getContent() const;
    template <typename T> T getContent(const T& fallback) const;

    /// Text dump: indent + name, "[content]" when there is content, " name=value" per
    /// attribute, a line end, then each child with the indent grown by three spaces.
    MvlString traceDataItems(MvlString& indent) const;

private:
    void appendTrace(MvlString& out, MvlString& indent) const;

    MvlString _name;
    MvlString _content;
    Array<AttributeItem> _attributes;
    Array<DataItem> _children;
};

template <> MVL_API void DataItem::addAttribute<MvlString>(const char*, const MvlString&);
template <> MVL_API void DataItem::addAttribute<unsigned long>(const char*, const unsigned long&);
template <> MVL_API void DataItem::addAttribute<unsigned int>(const char*, const unsigned int&);
template <> MVL_API void DataItem::addAttribute<int>(const char*, const int&);
template <> MVL_API void DataItem::addAttribute<float>(const char*, const float&);
template <> MVL_API void DataItem::addAttribute<bool>(const char*, const bool&);

template <> MVL_API int DataItem::getAttribute<int>(const char*, const int&) const;
template <>
MVL_API unsigned int DataItem::getAttribute<unsigned int>(const char*, const unsigned int&) const;
template <> MVL_API float DataItem::getAttribute<float>(const char*, const float&) const;
template <> MVL_API bool DataItem::getAttribute<bool>(const char*, const bool&) const;
template <>
MVL_API MvlString DataItem::getAttribute<MvlString>(const char*, const MvlString&) const;
template <> MVL_API int DataItem::getAttribute<int>(const char*) const;
template <> MVL_API unsigned int DataItem::getAttribute<unsigned int>(const char*) const;
template <> MVL_API float DataItem::getAttribute<float>(const char*) const;
template <> MVL_API bool DataItem::getAttribute<bool>(const char*) const;
template <> MVL_API MvlString DataItem::getAttribute<MvlString>(const char*) const;
template <>
MVL_API std::pair<MvlString, MvlString> DataItem::getAttribute<MvlString>(unsigned int) const;
template <> MVL_API std::pair<MvlString, bool> DataItem::getAttribute<bool>(unsigned int) const;

template <> MVL_API MvlString DataItem::getContent<MvlString>() const;
template <> MVL_API MvlString DataItem::getContent<MvlString>(const MvlString&) const;
template <> MVL_API bool DataItem::getContent<bool>() const;
template <> MVL_API bool DataItem::getContent<bool>(const bool&) const;

/// "0" and any case of "false" give false, "1" and any case of "true" give true; anything else,
/// and a null text, gives the fallback.
MVL_API bool stringToBool(const char* text, bool fallback);

/// Reads a float from text as a stream does; true when that succeeded.
template <typename T> bool fromString(const MvlString& text, T& value);
template <> MVL_API bool fromString<float>(const MvlString& text, float& value);

/// Reads one white-space-delimited token such as "(1,2,3)": longer than 4 characters, its first
/// and last characters are dropped and the rest split at ","; exactly three parts set x, y, z.
/// Any other token leaves v unchanged.
MVL_API std::istream& operator>>(std::istream& in, Vector3& v);

} // namespace mvl
