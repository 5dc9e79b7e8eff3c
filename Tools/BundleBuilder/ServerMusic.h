#pragma once
// The game server's music, composed by the content's module sources: every AudioClip of the
// "servermusic.assets" source file (a "module" generator; its name the track's, its title the
// track's description) becomes NAME.mod in the seed's music folder, listed as NAME, description and
// length in whole seconds (rounded up) with the music list's separators.
//   bundlebuilder --server-music <seed folder> Content build/bin/Data
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
inline constexpr const char* kServerMusicFile = "servermusic.assets";

// Replaces <seed folder>/music whole. The list's separators and the track extension are the shared
// constants ServerMusicEntrySeparator, ServerMusicFieldSeparator and ServerMusicTrackExtension.
// False with *error (naming the source object) and the folder as it was when a track is refused.
bool WriteServerMusic(const std::vector<std::pair<std::string, Json>>& sources,
                      const std::map<std::string, std::string>& constants, const std::string& seedFolder,
                      std::string* error);
}
