// Deep copies of reflected objects through a binary stream, as characters copy their mappings.
#pragma once

#include "mvlCore/system/serialization/mvlBinaryStream.h"

namespace mvl
{

/// Writes `source` into a binary stream and reads it back into `target` (both passes each).
/// False when the read back was refused (reported in the log); `target` stays destructible.
template <typename T> bool copyThroughStream(const T& source, T& target)
{
    BinaryStream stream;
    stream.writeObject(source);
    return stream.readObject(target);
}

} // namespace mvl
