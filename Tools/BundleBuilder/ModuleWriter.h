#pragma once
// Music composed by code: a four-channel tracker module (the ".mod" layout) whose instruments are
// synthesised and whose patterns come from the source.
//   "module": {"title": "Menu", "speed": 6, "tempo": 125,
//              "instruments": [{"name": "bass", "volume": 48,
//                               "synth": {...one synthesiser voice...},   pitched at C-2
//                               "seconds": 0.5, "loop": true}],
//              "patterns": [[["C-2 1", null, "E-2 1 32", null], ...rows...]],
//              "order": [0, 0]}
// A cell is null or "<note> <instrument>" with an optional volume 0..64; notes run C-1 to B-3
// ("C#2" for sharps). A pattern has 1 to 64 rows (a shorter one ends with a break). Row 0 of the
// first pattern played carries the speed and tempo in channels 1 and 2, so those cells give no volume.
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
struct ModuleSummary
{
    double seconds = 0;   // how long the song plays once through
    int rows = 0;         // rows played
};

// The module's bytes. False with *error naming the bad key, row or cell.
bool WriteModule(const Json& description, std::vector<uint8_t>& bytes, ModuleSummary* summary, std::string* error);
}
