/*
 * Keeps the build's scene list and flags, derives each scene's data file name and display name,
 * and turns version strings into packed numbers. AwakeAfterLoad rebuilds the derived fields after
 * each load, because Transfer writes levels and m_Version directly and bypasses SetVersion.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(BuildSettings)

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // "1.6.0" packs to 0x01608000 through VersionStringToNumber.
    SetVersion("1.6.0");
}

BuildSettings::~BuildSettings()
{
}

void BuildSettings::SetVersion(const std::string& version)
{
    m_Version = version;
    m_VersionNumber = (int)VersionStringToNumber(m_Version);
}

void BuildSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    levelFileNames.clear();
    // An empty list gains one empty-named entry, so index 0 always exists after AwakeAfterLoad.
    if (levels.empty())
    {
        // A build without a scene list still starts its first scene from the main data file.
        levelFileNames.push_back("mainData");
        levels.push_back(std::string());
    }
    else
    {
        levelFileNames.resize(levels.size());
        levelFileNames[0] = "mainData";
        // Scene 0 reads from mainData and scene n from level(n-1); for example, three scenes give
        // mainData, level0 and level1.
        for (size_t n = 1; n < levels.size(); ++n)
            levelFileNames[n] = Format("level%d", (int)(n - 1));
    }
    m_VersionNumber = (int)VersionStringToNumber(m_Version);
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    // Any out-of-range index, negative ones included, gives an empty string.
    if (index < 0 || index >= (int)levelFileNames.size())
        return std::string();
    return levelFileNames[index];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= (int)levels.size())
        return std::string();
    return DeletePathNameExtension(GetLastPathNameComponent(levels[index]));
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    for (int i = 0; i < (int)levels.size(); ++i)
    {
        // Returns the first index whose name matches under StrICmp, or -1 if none does.
        if (StrICmp(GetLevelName(i), name) == 0)
            return i;
    }
    return -1;
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(levels);
    TRANSFER(hasRenderTexture);
    TRANSFER(hasShadows);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    transfer.Align();
    TRANSFER(m_Version);
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

BuildSettings* GetBuildSettingsPtr()
{
    return GetManagerFromTableAs<BuildSettings>(kBuildSettings);
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

namespace
{
unsigned int ReleaseLetterCode(char c)
{
    switch (c)
    {
    // The codes use bits 13 to 15: d is lowest, then a, then b, with f and r sharing the top code.
    // Any other letter gives 0.
    case 'a': case 'A': return 0x4000;
    case 'b': case 'B': return 0x6000;
    case 'd': case 'D': return 0x2000;
    case 'f': case 'F': case 'r': case 'R': return 0x8000;
    default: return 0;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

unsigned int VersionStringToNumber(const std::string& text)
{
    if (text.empty())
        return 0;

    const size_t length = text.size();
    // Past the end reads as NUL, which keeps the walk below free of bounds checks.
    auto at = [&](size_t i) -> char { return i < length ? text[i] : '\0'; };

    size_t pos = 0;
    // Major takes one or two leading digits. The character after it decides whether minor, fix and
    // a release letter follow, and a lone trailing dot ends the string just as NUL does.
    int major = at(pos++) - '0';
    if (IsDigit(at(pos)))
        major = major * 10 + (at(pos++) - '0');

    int minor = 0, fix = 0;
    // Without a letter, the release letter stays 'r', so "1.6", "1.6.0" and "1.6.0r0" all pack to
    // 0x01608000.
    char letter = 'r';
    if (at(pos) == '\0' || (at(pos) == '.' && at(pos + 1) == '\0'))
        pos = length;
    else if (at(pos) == '.')
    {
        minor = at(pos + 1) - '0';
        pos += 2;
        if (at(pos) == '\0' || (at(pos) == '.' && at(pos + 1) == '\0'))
            pos = length;
        else if (at(pos) == '.')
        {
            fix = at(pos + 1) - '0';
            pos += 2;
            if (at(pos) != '\0')
                letter = at(pos++);
        }
        else
            letter = at(pos++);
    }
    else
        letter = at(pos++);

    int number = 0;
    // At most three digits after the letter are read; any more are ignored.
    for (int digits = 0; digits < 3 && IsDigit(at(pos)); ++digits)
        number = number * 10 + (at(pos++) - '0');

    // Each field keeps only its last decimal digit, mapped into 0..9 even when a non-digit made it
    // negative. Example: "2.1.0b3" gives major 2, minor 1, fix 0, letter code 0x6000 and number 3,
    // which pack to 0x02106003.
    auto nibble = [](int v) -> unsigned int { return (unsigned int)(((v % 10) + 10) % 10); };
    return (nibble(major / 10) << 28) | (nibble(major) << 24) | (nibble(minor) << 20) | (nibble(fix) << 16) |
           ReleaseLetterCode(letter) | (nibble(number / 100) << 8) | (nibble(number / 10) << 4) | nibble(number);
}
