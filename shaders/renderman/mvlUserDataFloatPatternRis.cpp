// RenderMan pattern that outputs a float "user:" attribute of the shaded primitive.
#include "mvlShaderExport.h"
#include "mvlUserDataPatternRis.h"

#include <new>

namespace mvl
{
namespace crowd
{
namespace renderman
{

/// "outValue" (float) = the 4-byte attribute "user:" + "paramName", or "defaultValue".
class CrowdGetUserDataFloatRendermanRis final : public UserDataPattern<RtFloat, k_RixSCFloat>
{
};

} // namespace renderman
} // namespace crowd
} // namespace mvl

extern "C" MVL_SHADER_EXPORT RixPattern* CreateRixPattern()
{
    return new (std::nothrow) mvl::crowd::renderman::CrowdGetUserDataFloatRendermanRis();
}

extern "C" MVL_SHADER_EXPORT void DestroyRixPattern(RixPattern* pattern)
{
    delete pattern;
}
