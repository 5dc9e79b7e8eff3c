#pragma once
// The "animation-clip" content generator: animation clips written as key lists, turned into the
// clip's stored fields (compressed rotation curves included) by the engine's own clip code.
#include <map>
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
std::map<std::string, ContentGenerator> AnimationClipGenerators();
}
