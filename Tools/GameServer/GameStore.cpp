/*
 * GameStore keeps the game server's content in an SQL database reached through SqlDatabase: game
 * tables (built-in and shared), their scores and ratings, preview and texture images, music tracks
 * and named settings. The constructor brings the schema up to date before any other call can run.
 * Queries run inside m_Database->Transaction callbacks and hand their rows back as text, which
 * ToInt turns into numbers. Shared layouts get rising list positions, so readers can fetch only
 * those after the last position they saw. Import fills a database from seed content without
 * overwriting rows already there, apart from some settings.
 */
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
    " layout {blob}, position BIGINT NOT NULL, score_count BIGINT NOT NULL);"
    "CREATE INDEX game_tables_by_position ON game_tables (position);"
    "CREATE TABLE scores (table_name TEXT NOT NULL REFERENCES game_tables(name), score BIGINT NOT NULL,"
    " submitted BIGINT NOT NULL);"
    "CREATE INDEX scores_by_table ON scores (table_name, score);"
    "CREATE TABLE ratings (table_name TEXT PRIMARY KEY REFERENCES game_tables(name),"
    " star_sum BIGINT NOT NULL, votes BIGINT NOT NULL);"
    "CREATE TABLE images (kind TEXT NOT NULL, number BIGINT NOT NULL, bytes {blob} NOT NULL,"
    " PRIMARY KEY (kind, number));"
    "CREATE TABLE tracks (file TEXT PRIMARY KEY, bytes {blob} NOT NULL);"
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // 2: request ids make retried writes recognisable (a score keeps the standing it answered);
    // list positions are unique, so two servers on one database never share one.
    "ALTER TABLE game_tables ADD COLUMN request_id TEXT;"
    "CREATE UNIQUE INDEX game_tables_by_request ON game_tables (request_id);"
    "CREATE UNIQUE INDEX game_tables_unique_position ON game_tables (position) WHERE shared = 1;"
    "ALTER TABLE scores ADD COLUMN request_id TEXT;"
    "ALTER TABLE scores ADD COLUMN answered_best BIGINT;"
    "ALTER TABLE scores ADD COLUMN answered_count BIGINT;"
    "CREATE UNIQUE INDEX scores_by_request ON scores (request_id)",
};

// Replaces every "{blob}" with the database's byte-string type, then cuts the script at each ';'.
// For example "A;B" gives "A" and "B", and a script ending in ';' gives no empty last statement. A
// step therefore must not contain a ';' inside a literal.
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

// Empty text reads as 0. Any other text goes through std::stoll, which throws when the text is not
// a number.
int64_t ToInt(const std::string& text) { return text.empty() ? 0 : std::stoll(text); }

// Any kind other than Preview is stored under "texture".
const char* KindName(ImageKind kind) { return kind == ImageKind::Preview ? "preview" : "texture"; }

// Unix time in whole seconds, stored as a score's submitted time.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

GameStore::GameStore(std::unique_ptr<SqlDatabase> database) : m_Database(std::move(database))
{
    // Runs before any other method, so every query can rely on the latest schema.
    Migrate();
}

void GameStore::Migrate()
{
    // The version table gets its own transaction so that SchemaVersion can read it on a fresh
    // database.
    m_Database->Transaction([&] {
        m_Database->Query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    });
    // A fresh database reads 0: it applies step 1 and records 1, then applies step 2 and records
    // 2. A database already at 2 runs nothing.
    const int target = (int)std::size(kMigrations);
    for (int version = SchemaVersion(); version < target; ++version)
        m_Database->Transaction([&] {
            // Read again inside the transaction: another server may have migrated meanwhile.
            const std::vector<SqlRow> rows = m_Database->Query("SELECT COALESCE(MAX(version), 0) FROM schema_version");
            // If another server has moved the version on, this step is skipped. Later iterations
            // then also find a mismatch and skip.
            if (ToInt(rows.at(0).at(0)) != version)
                return;
            for (const std::string& statement : Statements(kMigrations[version], m_Database->BlobType()))
                m_Database->Query(statement);
            // The recorded version is the number of steps applied, one past the index of the step
            // just run.
            m_Database->Query("INSERT INTO schema_version (version) VALUES (?)", {SqlValue::Int(version + 1)});
        });
}

int GameStore::SchemaVersion()
{
    int version = 0;
    m_Database->Transaction([&] {
        // COALESCE turns the MAX of an empty table into 0.
        version = (int)ToInt(m_Database->Query("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0));
    });
    return version;
}

bool GameStore::TableKnown(const std::string& name)
{
    bool known = false;
    m_Database->Transaction([&] {
        // True for any stored name, whether built-in or shared.
        known = !m_Database->Query("SELECT 1 FROM game_tables WHERE name = ?", {SqlValue::Text(name)}).empty();
    });
    return known;
}

ScoreStanding GameStore::AddScore(const std::string& table, int64_t score, const std::string& requestId)
{
    ScoreStanding standing;
    m_Database->Transaction([&] {
        // Without an id the column holds NULL. The unique index does not treat NULLs as equal, so
        // writes without an id are never taken for repeats.
        const SqlValue id = requestId.empty() ? SqlValue::Null() : SqlValue::Text(requestId);
        // A repeated id inserts nothing (its unique index), and the first answer is given again.
        const bool inserted =
            !m_Database
                 ->Query("INSERT INTO scores (table_name, score, submitted, request_id) VALUES (?, ?, ?, ?)"
                         " ON CONFLICT DO NOTHING RETURNING 1",
                         {SqlValue::Text(table), SqlValue::Int(score), SqlValue::Int(Now()), id})
                 .empty();
        // No row came back, so the id was seen before. The standing stored with that first write
        // is returned unchanged.
        if (!inserted)
        {
            const std::vector<SqlRow> first = m_Database->Query(
                "SELECT answered_best, answered_count FROM scores WHERE request_id = ?", {SqlValue::Text(requestId)});
            standing.best = ToInt(first.at(0).at(0));
            standing.scores = ToInt(first.at(0).at(1));
            return;
        }
        // The count is kept and the best found through the index: a submission costs the same
        // however many scores a table has.
        const std::vector<SqlRow> count = m_Database->Query(
            "UPDATE game_tables SET score_count = score_count + 1 WHERE name = ? RETURNING score_count", {SqlValue::Text(table)});
        // The MAX includes the score just inserted. With 5 and 9 stored, submitting 7 answers a
        // count of 3 and a best of 9.
        const std::vector<SqlRow> best =
            m_Database->Query("SELECT MAX(score) FROM scores WHERE table_name = ?", {SqlValue::Text(table)});
        // If the table name matched no game_tables row, `count` is empty and at(0) throws
        // std::out_of_range.
        standing.scores = ToInt(count.at(0).at(0));
        standing.best = ToInt(best.at(0).at(0));
        // The answer is stored only for writes that carry an id, since only those can be replayed.
        if (!requestId.empty())
            m_Database->Query("UPDATE scores SET answered_best = ?, answered_count = ? WHERE request_id = ?",
                              {SqlValue::Int(standing.best), SqlValue::Int(standing.scores), id});
    });
    return standing;
}

RatingValue GameStore::Rating(const std::string& table)
{
    RatingValue rating;
    m_Database->Transaction([&] {
        const std::vector<SqlRow> rows =
            m_Database->Query("SELECT star_sum, votes FROM ratings WHERE table_name = ?", {SqlValue::Text(table)});
        // With no vote yet, `rating` stays default-constructed.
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
        // excluded.star_sum is the new vote's stars. A sum of 12 from 3 votes plus a 4-star vote
        // gives 16 from 4 votes.
        rating = {ToInt(rows.at(0).at(0)), ToInt(rows.at(0).at(1))};
    });
    return rating;
}

bool GameStore::AddSharedLayout(const std::string& name, const std::string& infoText, const std::string& bytes)
{
    // True only for Added. Without a request id the result can never be Repeated.
    return ShareLayout(name, infoText, bytes, {}) == ShareResult::Added;
}

ShareResult GameStore::ShareLayout(const std::string& name, const std::string& infoText, const std::string& bytes,
                                   const std::string& requestId)
{
    // Another server on the same database may take the same next position at the same moment:
    // the unique position makes one of the two insert nothing, and that one tries again.
    for (int attempt = 0;; ++attempt)
    {
        std::optional<ShareResult> result;
        // Each try runs in its own transaction, so the next one reads the new highest position.
        m_Database->Transaction([&] { result = InsertSharedLayout(name, infoText, bytes, requestId); });
        if (result)
            return *result;
        // Attempts 0 through 8 make nine tries before the error is thrown.
        if (attempt == 8)
            throw SqlError("no free list position after several attempts");
    }
}

// The caller must provide the transaction (ShareLayout and Import do). The result is nullopt only
// when the insert hit the unique position and nothing else.
std::optional<ShareResult> GameStore::InsertSharedLayout(const std::string& name, const std::string& infoText,
                                                         const std::string& bytes, const std::string& requestId)
{
    // Shared layouts are listed in the order they arrived.
    const std::vector<SqlRow> last = m_Database->Query("SELECT COALESCE(MAX(position), 0) FROM game_tables");
    // The new position is one past the highest position in game_tables. For example, 41 becomes
    // 42. Built-in rows sit at 0. A clash on name, request id or shared position makes the insert
    // do nothing.
    const bool inserted =
        !m_Database
             ->Query("INSERT INTO game_tables (name, shared, info, layout, position, score_count, request_id)"
                     " VALUES (?, 1, ?, ?, ?, 0, ?) ON CONFLICT DO NOTHING RETURNING name",
                     {SqlValue::Text(name), SqlValue::Text(infoText), SqlValue::Blob(bytes),
                      SqlValue::Int(ToInt(last.at(0).at(0)) + 1),
                      requestId.empty() ? SqlValue::Null() : SqlValue::Text(requestId)})
             .empty();
    if (inserted)
        return ShareResult::Added;
    // A known id with the same name is a retried upload. The same id with another name is reported
    // as a taken name.
    if (!requestId.empty())
    {
        const std::vector<SqlRow> earlier =
            m_Database->Query("SELECT name FROM game_tables WHERE request_id = ?", {SqlValue::Text(requestId)});
        if (!earlier.empty())
            return earlier[0][0] == name ? ShareResult::Repeated : ShareResult::NameTaken;
    }
    // If neither the id nor the name explains the conflict, it must be the position, and the
    // caller tries again.
    if (!m_Database->Query("SELECT 1 FROM game_tables WHERE name = ?", {SqlValue::Text(name)}).empty())
        return ShareResult::NameTaken;
    return std::nullopt;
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

// Position 0 is never exceeded by a built-in row, so this returns every shared layout.
std::vector<SharedLayout> GameStore::SharedLayouts() { return SharedLayoutsAfter(0); }

std::vector<SharedLayout> GameStore::SharedLayoutsAfter(int64_t position)
{
    std::vector<SharedLayout> layouts;
    m_Database->Transaction([&] {
        // Strictly after `position`: passing the last position already listed returns only newer
        // layouts, in arrival order.
        for (SqlRow& row : m_Database->Query("SELECT name, info, position FROM game_tables WHERE shared = 1 AND position > ?"
                                             " ORDER BY position",
                                             {SqlValue::Int(position)}))
            layouts.push_back({std::move(row[0]), std::move(row[1]), ToInt(row[2])});
    });
    return layouts;
}

int64_t GameStore::SharedLayoutsVersion()
{
    int64_t version = 0;
    m_Database->Transaction([&] {
        // Like the insert, this reads the highest position over all game_tables rows.
        version = ToInt(m_Database->Query("SELECT COALESCE(MAX(position), 0) FROM game_tables", {}).at(0).at(0));
    });
    return version;
}

int64_t GameStore::PruneSharedLayouts(int64_t keep)
{
    int64_t removed = 0;
    m_Database->Transaction([&] {
        const int64_t shared = ToInt(m_Database->Query("SELECT COUNT(*) FROM game_tables WHERE shared = 1").at(0).at(0));
        // A keep of 0 or less still removes every shared layout here.
        if (shared <= keep)
            return;
        // Layouts with no ratings row sort first, then the oldest by position. With 12 shared and
        // keep 10, the two oldest unrated ones go.
        const std::vector<SqlRow> victims = m_Database->Query(
            "SELECT g.name FROM game_tables g LEFT JOIN ratings r ON r.table_name = g.name WHERE g.shared = 1"
            " ORDER BY CASE WHEN r.votes IS NULL THEN 0 ELSE 1 END, g.position LIMIT ?",
            {SqlValue::Int(shared - keep)});
        for (const SqlRow& victim : victims)
        {
            const SqlValue name = SqlValue::Text(victim[0]);
            // Scores and ratings are deleted before the layout because both tables reference
            // game_tables(name).
            m_Database->Query("DELETE FROM scores WHERE table_name = ?", {name});
            m_Database->Query("DELETE FROM ratings WHERE table_name = ?", {name});
            m_Database->Query("DELETE FROM game_tables WHERE name = ?", {name});
        }
        // The count of layouts removed, 0 when already within `keep`.
        removed = (int64_t)victims.size();
    });
    return removed;
}

std::optional<std::string> GameStore::Setting(const std::string& key)
{
    std::optional<std::string> value;
    m_Database->Transaction([&] {
        std::vector<SqlRow> rows = m_Database->Query("SELECT value FROM settings WHERE name = ?", {SqlValue::Text(key)});
        // nullopt when the setting was never stored.
        if (!rows.empty())
            value = std::move(rows[0][0]);
    });
    return value;
}

int32_t GameStore::HighestImage()
{
    const std::optional<std::string> value = Setting("highest_image");
    // 0 until an import has recorded a highest image.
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
    // Each setting is read in its own transaction. If either is missing, the defaults are used for
    // both.
    const std::optional<std::string> models = Setting("model_count"), skins = Setting("skin_count");
    if (!models || !skins)
        return kDefaultLayoutLimits;
    return {(int32_t)ToInt(*models), (int32_t)ToInt(*skins)};
}

void GameStore::Import(const SeedContent& seed)
{
    m_Database->Transaction([&] {
        SqlDatabase& db = *m_Database;
        // Built-in names go in with shared = 0, position 0 and no layout. A name that already
        // exists is left as it is.
        for (const std::string& name : seed.builtinNames)
            db.Query("INSERT INTO game_tables (name, shared, info, layout, position, score_count) VALUES (?, 0, ?, NULL, 0, 0)"
                     " ON CONFLICT (name) DO NOTHING",
                     {SqlValue::Text(name), SqlValue::Text("")});
        // The import runs alone: no other server takes a position meanwhile.
        for (const SeedContent::Layout& layout : seed.sharedLayouts)
            InsertSharedLayout(layout.name, layout.infoText, layout.bytes, {});
        // Images and tracks already stored keep their bytes; only new keys are added.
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
        // Unlike highest_image, the music list and the limits replace any stored value.
        if (seed.musicList)
            settings.emplace_back("music_list", *seed.musicList);
        if (seed.limits)
        {
            settings.emplace_back("model_count", std::to_string(seed.limits->modelCount));
            settings.emplace_back("skin_count", std::to_string(seed.limits->skinCount));
        }
        // An upsert per setting, so each one ends up as its new value whether or not it was stored
        // before.
        for (const auto& [name, value] : settings)
            db.Query("INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                     {SqlValue::Text(name), SqlValue::Text(value)});
    });
}
}
