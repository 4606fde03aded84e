// A member exposed through a getter/setter pair by const reference, streamed in place.
#pragma once

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

/// The attribute of a member that hosts see through `const V& get() const` / `set(const V&)`
/// (the files are those of such a pair), but that the streams read straight into the member.
/// The generic pair reads into a temporary that it copies with the setter and deletes; for a
/// mapping that means a second deep copy per load, and whatever a damaged file hangs on the
/// temporary beyond what its destructor frees (bones linked but not listed) would be lost with
/// it. Read in place, it stays where the loader checks and frees it. Like any value member,
/// the object must be fresh when read.
template <typename V, typename O>
class InPlaceReferenceAttribute : public attributeDetail::MethodAccess<const V&, O, false>
{
    using Calls = attributeDetail::MethodCalls<const V&, O, false>;

public:
    InPlaceReferenceAttribute(const char* name, const RTTI* owner, typename Calls::Getter getter,
                              typename Calls::Setter setter, V O::*member)
        : attributeDetail::MethodAccess<const V&, O, false>(name, owner, Calls{getter, setter}),
          _member(member)
    {
        this->_readInPlace = true;
    }

    void pack(BinaryStream& stream, const void* object) const override
    {
        BinaryCodec<V>::write(stream, static_cast<const O*>(object)->*_member);
    }
    void unpack(BinaryStream& stream, void* object) const override
    {
        BinaryCodec<V>::read(stream, static_cast<O*>(object)->*_member);
    }
    void pack(XMLStream& stream, DataItem& item, const void* object) const override
    {
        XMLCodec<V>::write(stream, item, static_cast<const O*>(object)->*_member);
    }
    void unpack(XMLStream& stream, const DataItem& item, void* object) const override
    {
        XMLCodec<V>::read(stream, item, static_cast<O*>(object)->*_member);
    }
    const RTTI* getRTTI() const override
    {
        return this->descriptorRTTI(attributeDetail::kAccessorsAttributeSeed);
    }

private:
    V O::*_member;
};

/// Adds the attribute to O's record (or takes it off in removal mode).
template <typename V, typename O>
void addInPlaceReference(const char* name, const V& (O::*getter)() const,
                         void (O::*setter)(const V&), V O::*member)
{
    RTTI* record = O::getClassRTTI();
    record->addAttribute(InPlaceReferenceAttribute<V, O>(name, record, getter, setter, member));
}

} // namespace mvl
