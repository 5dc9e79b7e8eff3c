#pragma once
// The game server's data over either database: tables (built-in names and shared layouts), scores,
// ratings, playfield images, the music list and tracks, and a few settings. Every change is one
// transaction; the schema is brought up to date when the store opens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tools/GameServer/SqlDatabase.h"
#include "Tools/LayoutFile/LayoutCheck.h"

namespace GameServer
{
struct SharedLayout
{
    std::string name;
    std::string infoText;
    int64_t position = 0;  // its place in the list: later uploads have higher ones
};

enum class ShareResult
{
    Added,
    Repeated,   // a retry: the request id was stored with this very layout before
    NameTaken,  // a table of that name exists, or the request id was used for another name
};

struct ScoreStanding
{
    int64_t best = 0;    // the table's best score, this one included
    int64_t scores = 0;  // scores the table has
};

struct RatingValue
{
    int64_t starSum = 0;
    int64_t votes = 0;
};

enum class ImageKind { Preview, Texture };

// What an import brings: everything is added only where nothing of that name exists yet, so a
// second import of the same seed changes nothing.
struct SeedContent
{
    struct Layout
    {
        std::string name;
        std::string infoText;
        std::string bytes;
    };
    struct Image
    {
        ImageKind kind;
        int32_t number;
        std::string bytes;
    };
    struct Track
    {
        std::string file;
        std::string bytes;
    };
    std::vector<std::string> builtinNames;
    std::vector<Layout> sharedLayouts;
    int32_t highestImage = 0;
    std::vector<Image> images;
    std::optional<std::string> musicList;
    std::vector<Track> tracks;
    std::optional<LayoutFile::LayoutLimits> limits;
};

class GameStore
{
public:
    // Migrates the database's schema to the current version (each step one transaction).
    explicit GameStore(std::unique_ptr<SqlDatabase> database);

    SqlDatabase& Database() { return *m_Database; }
    int SchemaVersion();

    bool TableKnown(const std::string& name);
    // A request id (empty: none) is stored with the score; a retry with the same id adds nothing
    // and answers the standing the first one answered.
    ScoreStanding AddScore(const std::string& table, int64_t score, const std::string& requestId = {});
    RatingValue Rating(const std::string& table);
    // Adds one vote and answers the rating after it, in the same transaction.
    RatingValue AddRating(const std::string& table, int stars);

    // False when a table (built-in or shared) of that name exists already; nothing is changed then.
    bool AddSharedLayout(const std::string& name, const std::string& infoText, const std::string& bytes);
    // The same with a request id (empty: none) stored with the row, so that a retry is recognised.
    ShareResult ShareLayout(const std::string& name, const std::string& infoText, const std::string& bytes,
                            const std::string& requestId);
    std::optional<std::string> LayoutBytes(const std::string& name);
    std::vector<SharedLayout> SharedLayouts();
    // Only those listed after `position`, in list order: what a kept list lacks.
    std::vector<SharedLayout> SharedLayoutsAfter(int64_t position);
    // Changes whenever a shared layout is added (layouts are never changed or removed), so a list
    // made at one version stays right while the version is the same.
    int64_t SharedLayoutsVersion();
    // Removes shared layouts until at most `keep` are left: unrated ones first, oldest first, with
    // their scores and ratings. The number removed.
    int64_t PruneSharedLayouts(int64_t keep);

    int32_t HighestImage();
    std::optional<std::string> Image(ImageKind kind, int32_t number);
    std::optional<std::string> MusicList();
    std::optional<std::string> Track(const std::string& file);
    // The palette the layout check measures uploads against (the seed brings it).
    LayoutFile::LayoutLimits Limits();

    void Import(const SeedContent& seed);

private:
    void Migrate();
    // Inside a running transaction.
    std::optional<ShareResult> InsertSharedLayout(const std::string& name, const std::string& infoText,
                                                  const std::string& bytes, const std::string& requestId);
    std::optional<std::string> Setting(const std::string& key);

    std::unique_ptr<SqlDatabase> m_Database;
};

// Limits used until a seed brings the palette's own.
inline constexpr LayoutFile::LayoutLimits kDefaultLayoutLimits{64, 16};
}
