#include "Tools/GameServer/SqlDatabase.h"

#include "Tools/GameServer/PostgresDatabase.h"
#include "Tools/GameServer/SqliteDatabase.h"

namespace GameServer
{
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& uri)
{
    if (uri.rfind("sqlite:", 0) == 0 && uri.size() > 7)
        return std::make_unique<SqliteDatabase>(uri.substr(7));
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(uri);
    throw SqlError("unknown storage \"" + uri + "\": give sqlite:PATH or postgresql://...");
}
}
