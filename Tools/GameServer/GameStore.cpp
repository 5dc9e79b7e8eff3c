#include "Tools/GameServer/GameStore.h"

#include <chrono>

namespace GameServer
{
namespace
{
// Schema steps, applied in order; a database records the last one it has. "{blob}" stands for the
// database's byte-string type. Never edit a step once released: add one.
const char* const kMigrations[] = {
    // 1: the first schema.
    "CREATE TABLE game_tables (name TEXT PRIMARY KEY, shared INTEGER NOT NULL, info TEXT NOT NULL,"
    " layout {blob}, position BIGINT NOT NULL);"
    "CREATE TABLE scores (table_name TEXT NOT NULL REFERENCES game_tables(name), score BIGINT NOT NULL,"
    " submitted BIGINT NOT NULL);"
    "CREATE INDEX scores_by_table ON scores (table_name, score);"
    "CREATE TABLE ratings (table_name TEXT PRIMARY KEY REFERENCES game_tables(name),"
    " star_sum BIGINT NOT NULL, votes BIGINT NOT NULL);"
    "CREATE TABLE images (kind TEXT NOT NULL, number BIGINT NOT NULL, bytes {blob} NOT NULL,"
    " PRIMARY KEY (kind, number));"
    "CREATE TABLE tracks (file TEXT PRIMARY KEY, bytes {blob} NOT NULL);"
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

std::vector<std::string> Statements(const std::string& script, std::string_view blobType)
{
    std::vector<std::string> statements;
    std::string text = script;
    for (size_t at = text.find("{blob}"); at != std::string::npos; at = text.find("{blob}"))
        text.replace(at, 6, blobType);
    size_t start = 0;
    for (size_t end = text.find(';'); start < text.size(); end = text.find(';', start))
    {
        if (end == std::string::npos)
            end = text.size();
        statements.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return statements;
}

int64_t ToInt(const std::string& text) { return text.empty() ? 0 : std::stoll(text); }

const char* KindName(ImageKind kind) { return kind == ImageKind::Preview ? "preview" : "texture"; }

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

GameStore::GameStore(std::unique_ptr<SqlDatabase> database) : m_Database(std::move(database))
{
    Migrate();
}

void GameStore::Migrate()
{
    m_Database->Transaction([&] {
        m_Database->Query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    });
    const int target = (int)std::size(kMigrations);
    for (int version = SchemaVersion(); version < target; ++version)
        m_Database->Transaction([&] {
            // Read again inside the transaction: another server may have migrated meanwhile.
            const std::vector<SqlRow> rows = m_Database->Query("SELECT COALESCE(MAX(version), 0) FROM schema_version");
            if (ToInt(rows.at(0).at(0)) != version)
                return;
            for (const std::string& statement : Statements(kMigrations[version], m_Database->BlobType()))
                m_Database->Query(statement);
            m_Database->Query("INSERT INTO schema_version (version) VALUES (?)", {SqlValue::Int(version + 1)});
        });
}

int GameStore::SchemaVersion()
{
    int version = 0;
    m_Database->Transaction([&] {
        version = (int)ToInt(m_Database->Query("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0));
    });
    return version;
}

bool GameStore::TableKnown(const std::string& name)
{
    bool known = false;
    m_Database->Transaction([&] {
        known = !m_Database->Query("SELECT 1 FROM game_tables WHERE name = ?", {SqlValue::Text(name)}).empty();
    });
    return known;
}

ScoreStanding GameStore::AddScore(const std::string& table, int64_t score)
{
    ScoreStanding standing;
    m_Database->Transaction([&] {
        m_Database->Query("INSERT INTO scores (table_name, score, submitted) VALUES (?, ?, ?)",
                          {SqlValue::Text(table), SqlValue::Int(score), SqlValue::Int(Now())});
        const std::vector<SqlRow> rows = m_Database->Query(
            "SELECT COUNT(*), COALESCE(SUM(CASE WHEN score > ? THEN 1 ELSE 0 END), 0) FROM scores WHERE table_name = ?",
            {SqlValue::Int(score), SqlValue::Text(table)});
        standing.scores = ToInt(rows.at(0).at(0));
        standing.rank = ToInt(rows.at(0).at(1)) + 1;
    });
    return standing;
}

RatingValue GameStore::Rating(const std::string& table)
{
    RatingValue rating;
    m_Database->Transaction([&] {
        const std::vector<SqlRow> rows =
            m_Database->Query("SELECT star_sum, votes FROM ratings WHERE table_name = ?", {SqlValue::Text(table)});
        if (!rows.empty())
            rating = {ToInt(rows[0][0]), ToInt(rows[0][1])};
    });
    return rating;
}

RatingValue GameStore::AddRating(const std::string& table, int stars)
{
    RatingValue rating;
    m_Database->Transaction([&] {
        // One statement adds the vote, so concurrent votes never overwrite each other.
        const std::vector<SqlRow> rows = m_Database->Query(
            "INSERT INTO ratings (table_name, star_sum, votes) VALUES (?, ?, 1) ON CONFLICT (table_name) DO UPDATE"
            " SET star_sum = ratings.star_sum + excluded.star_sum, votes = ratings.votes + 1 RETURNING star_sum, votes",
            {SqlValue::Text(table), SqlValue::Int(stars)});
        rating = {ToInt(rows.at(0).at(0)), ToInt(rows.at(0).at(1))};
    });
    return rating;
}

bool GameStore::AddSharedLayout(const std::string& name, const std::string& infoText, const std::string& bytes)
{
    bool added = false;
    m_Database->Transaction([&] { added = InsertSharedLayout(name, infoText, bytes); });
    return added;
}

bool GameStore::InsertSharedLayout(const std::string& name, const std::string& infoText, const std::string& bytes)
{
    // Shared layouts are listed in the order they arrived.
    const std::vector<SqlRow> last = m_Database->Query("SELECT COALESCE(MAX(position), 0) FROM game_tables");
    return !m_Database
                ->Query("INSERT INTO game_tables (name, shared, info, layout, position) VALUES (?, 1, ?, ?, ?)"
                        " ON CONFLICT (name) DO NOTHING RETURNING name",
                        {SqlValue::Text(name), SqlValue::Text(infoText), SqlValue::Blob(bytes),
                         SqlValue::Int(ToInt(last.at(0).at(0)) + 1)})
                .empty();
}

std::optional<std::string> GameStore::LayoutBytes(const std::string& name)
{
    std::optional<std::string> bytes;
    m_Database->Transaction([&] {
        std::vector<SqlRow> rows =
            m_Database->Query("SELECT layout FROM game_tables WHERE name = ? AND shared = 1", {SqlValue::Text(name)});
        if (!rows.empty())
            bytes = std::move(rows[0][0]);
    });
    return bytes;
}

std::vector<SharedLayout> GameStore::SharedLayouts()
{
    std::vector<SharedLayout> layouts;
    m_Database->Transaction([&] {
        for (SqlRow& row : m_Database->Query("SELECT name, info FROM game_tables WHERE shared = 1 ORDER BY position"))
            layouts.push_back({std::move(row[0]), std::move(row[1])});
    });
    return layouts;
}

std::optional<std::string> GameStore::Setting(const std::string& key)
{
    std::optional<std::string> value;
    m_Database->Transaction([&] {
        std::vector<SqlRow> rows = m_Database->Query("SELECT value FROM settings WHERE name = ?", {SqlValue::Text(key)});
        if (!rows.empty())
            value = std::move(rows[0][0]);
    });
    return value;
}

int32_t GameStore::HighestImage()
{
    const std::optional<std::string> value = Setting("highest_image");
    return value ? (int32_t)ToInt(*value) : 0;
}

std::optional<std::string> GameStore::Image(ImageKind kind, int32_t number)
{
    std::optional<std::string> bytes;
    m_Database->Transaction([&] {
        std::vector<SqlRow> rows = m_Database->Query("SELECT bytes FROM images WHERE kind = ? AND number = ?",
                                                     {SqlValue::Text(KindName(kind)), SqlValue::Int(number)});
        if (!rows.empty())
            bytes = std::move(rows[0][0]);
    });
    return bytes;
}

std::optional<std::string> GameStore::MusicList() { return Setting("music_list"); }

std::optional<std::string> GameStore::Track(const std::string& file)
{
    std::optional<std::string> bytes;
    m_Database->Transaction([&] {
        std::vector<SqlRow> rows = m_Database->Query("SELECT bytes FROM tracks WHERE file = ?", {SqlValue::Text(file)});
        if (!rows.empty())
            bytes = std::move(rows[0][0]);
    });
    return bytes;
}

LayoutFile::LayoutLimits GameStore::Limits()
{
    const std::optional<std::string> models = Setting("model_count"), skins = Setting("skin_count");
    if (!models || !skins)
        return kDefaultLayoutLimits;
    return {(int32_t)ToInt(*models), (int32_t)ToInt(*skins)};
}

void GameStore::Import(const SeedContent& seed)
{
    m_Database->Transaction([&] {
        SqlDatabase& db = *m_Database;
        for (const std::string& name : seed.builtinNames)
            db.Query("INSERT INTO game_tables (name, shared, info, layout, position) VALUES (?, 0, ?, NULL, 0)"
                     " ON CONFLICT (name) DO NOTHING",
                     {SqlValue::Text(name), SqlValue::Text("")});
        for (const SeedContent::Layout& layout : seed.sharedLayouts)
            InsertSharedLayout(layout.name, layout.infoText, layout.bytes);
        for (const SeedContent::Image& image : seed.images)
            db.Query("INSERT INTO images (kind, number, bytes) VALUES (?, ?, ?) ON CONFLICT (kind, number) DO NOTHING",
                     {SqlValue::Text(KindName(image.kind)), SqlValue::Int(image.number), SqlValue::Blob(image.bytes)});
        for (const SeedContent::Track& track : seed.tracks)
            db.Query("INSERT INTO tracks (file, bytes) VALUES (?, ?) ON CONFLICT (file) DO NOTHING",
                     {SqlValue::Text(track.file), SqlValue::Blob(track.bytes)});
        std::vector<std::pair<std::string, std::string>> settings;
        // The highest number only grows: images of a later seed add to the earlier ones.
        const std::vector<SqlRow> highest =
            db.Query("SELECT value FROM settings WHERE name = ?", {SqlValue::Text("highest_image")});
        if (highest.empty() || ToInt(highest[0][0]) < seed.highestImage)
            settings.emplace_back("highest_image", std::to_string(seed.highestImage));
        if (seed.musicList)
            settings.emplace_back("music_list", *seed.musicList);
        if (seed.limits)
        {
            settings.emplace_back("model_count", std::to_string(seed.limits->modelCount));
            settings.emplace_back("skin_count", std::to_string(seed.limits->skinCount));
        }
        for (const auto& [name, value] : settings)
            db.Query("INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                     {SqlValue::Text(name), SqlValue::Text(value)});
    });
}
}
