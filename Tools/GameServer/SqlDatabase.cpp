/*
 * Chooses the backend by the storage URI's prefix and throws SqlError for any other URI.
 */
#include "Tools/GameServer/SqlDatabase.h"

#include "Tools/GameServer/PostgresDatabase.h"
#include "Tools/GameServer/SqliteDatabase.h"

namespace GameServer
{
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& uri, const SqlOptions& options)
{
    // The prefix is cut off, so "sqlite::memory:" opens ":memory:"; a bare "sqlite:" falls through
    // to the error.
    if (uri.rfind("sqlite:", 0) == 0 && uri.size() > 7)
        return std::make_unique<SqliteDatabase>(uri.substr(7), options.timeoutMilliseconds);
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(uri, options);
    throw SqlError("unknown storage \"" + uri + "\": give sqlite:PATH or postgresql://...");
}
}
