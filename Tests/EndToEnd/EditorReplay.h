#pragma once
// Replayed touches that work the layout editor at 1024 x 768 (its toolbar along the bottom 100
// pixels, the palette's buttons in the middle of it, the save window centred), and the table the
// editor saves under its default name.
#include <sstream>
#include <string>

#include "ContentNames.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace E2E::EditorReplay
{
// The bar's editor button (the shell's bar along the top), the toolbar's save, upload, turn,
// switch and skin buttons, and the save window's button.
inline constexpr const char* kBarEditorButton = "592 30";
inline constexpr const char* kSaveTool = "50 713";
inline constexpr const char* kUploadTool = "170 713";
inline constexpr const char* kTurnTool = "669 713";
inline constexpr const char* kSwitchTool = "729 713";
inline constexpr const char* kSkinTool = "854 713";
inline constexpr const char* kSaveButton = "512 504";

// A palette button held while the new part is drawn straight up out of the palette (so the palette
// does not scroll) and on to `to`, where it is let go.
inline std::string HoldFromPalette(double at, int buttonX, const std::string& to)
{
    std::ostringstream line;
    const std::string button = std::to_string(buttonX) + " 713";
    line << at << " touch began 0 " << button << "\n" << at + 0.1 << " touch stationary 0 " << button << "\n"
         << at + 0.2 << " touch moved 0 " << buttonX << " 560\n" << at + 0.3 << " touch moved 0 " << to << "\n"
         << at + 0.4 << " touch ended 0 " << to << "\n";
    return line.str();
}

// The palette's scroll thumb (along the bottom of its strip) dragged right by `by` pixels from `from`.
inline std::string ScrollPalette(double at, int from, int by)
{
    std::ostringstream line;
    line << at << " touch began 0 " << from << " 755\n" << at + 0.1 << " touch moved 0 " << from + by / 2 << " 755\n"
         << at + 0.2 << " touch moved 0 " << from + by << " 755\n" << at + 0.3 << " touch ended 0 " << from + by << " 755\n";
    return line.str();
}

// The first saved entry of a part kind ("Bumper", "Track", ...), or null.
inline const LayoutFile::LayoutEntry* EntryOfKind(const LayoutFile::Layout& layout, const std::string& kind)
{
    for (const LayoutFile::LayoutEntry& entry : layout.entries)
        if (entry.objectName.rfind(kind + std::string(ContentNames::PartFieldSeparator), 0) == 0)
            return &entry;
    return nullptr;
}

// Where a run's editor saves a table under its default name, "My Table".
inline std::string SavedTablePath(const std::string& run)
{
    return GameDataFolder(run) + std::string(ContentNames::LayoutFolder2) + "/My_Table" + std::string(ContentNames::LayoutExtension);
}

// That table read whole; `bytes` gets the file as it is. False with `error` when it is missing or
// does not read.
inline bool ReadSavedTable(const std::string& run, LayoutFile::Layout& layout, std::string& bytes, std::string& error)
{
    bytes = ReadWhole(SavedTablePath(run));
    if (bytes.empty())
    {
        error = SavedTablePath(run) + ": no table saved";
        return false;
    }
    return LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "My_Table", layout, error,
                                  LayoutFile::ReadMode::Whole);
}
} // namespace E2E::EditorReplay
