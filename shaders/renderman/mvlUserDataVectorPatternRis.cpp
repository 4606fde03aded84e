// RenderMan pattern that outputs a three-component "user:" attribute of the shaded primitive.
#include "mvlShaderExport.h"
#include "mvlUserDataPatternRis.h"

#include <new>

namespace mvl
{
namespace crowd
{
namespace renderman
{

/// "outValue" (colour) = the 12-byte attribute "user:" + "paramName", or "defaultValue".
class CrowdGetUserDataVectorRendermanRis final : public UserDataPattern<RtColorRGB, k_RixSCColor>
{
};

} // namespace renderman
} // namespace crowd
} // namespace mvl

extern "C" MVL_SHADER_EXPORT RixPattern* CreateRixPattern()
{
    return new (std::nothrow) mvl::crowd::renderman::CrowdGetUserDataVectorRendermanRis();
}

extern "C" MVL_SHADER_EXPORT void DestroyRixPattern(RixPattern* pattern)
{
    delete pattern;
}
