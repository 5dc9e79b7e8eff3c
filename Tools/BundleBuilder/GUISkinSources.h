#pragma once
// Textures of the default GUI skin, drawn by code: a rounded frame (filled, with an edge, made to be
// stretched with fixed borders), optionally with a check mark (toggles) or a knob (thumbs).
//   {"class": "Texture2D", "generator": "gui-skin-texture",
//    "params": {"name": "GameSkin/button.png", "size": 16, "radius": 4,
//               "fill": [60, 60, 120, 255], "edge": [140, 140, 220, 255], "mark": "check"}}
// "size" (4..128, default 16), "radius" (0..size/2, default 3) and "mark" ("none", "check" or "knob",
// default "none") are optional; colours are four bytes, red first.
#include <map>
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
bool GUISkinTexture(const Json& params, Json& fields, std::string* error);
std::map<std::string, ContentGenerator> GUISkinContentGenerators();
}
