#pragma once
// The seed folder the content builder writes for the game server, and its reading.
//
//   SEED/limits                 two lines, "models N" and "skins N": the palette uploads are checked
//                               against (the number of part models and of skins)
//   SEED/highest                the highest playfield image number, in decimal
//   SEED/builtin/NAME.layt      the built-in layouts: their names take scores and ratings; they are
//                               not served (every player has them)
//   SEED/shared/NAME.layt       the shared layouts, served and listed, in name order
//   SEED/images/pvNNN.jpg       previews (64 x 128) and playfields (512 x 1024) for every number
//   SEED/images/txNNN.jpg       1 to the highest, named as the game asks for them
//   SEED/music/list             the music list, served as it is
//   SEED/music/NAME.mod         the tracks
//
// (".layt", "pv", "tx", ".jpg", ".mod" are the shared constants of the same names.) Every layout
// must pass the same checks as an upload; a seed that fails anywhere is refused whole.
#include <string>

#include "Tools/GameServer/GameStore.h"

namespace GameServer
{
bool ReadServerSeed(const std::string& folder, SeedContent& seed, std::string& error);
}
