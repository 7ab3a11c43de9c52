/*
 * Reads, through ordinary queries on an open connection, what loading rows into one MySQL or
 * MariaDB table needs to know: the engine's transaction support, the session's sql_mode flags and
 * client character set, and the table's columns in order. The name is first stripped of its
 * backquotes. It then becomes one catalog literal that both queries use. The first query must find
 * the table before the second lists its columns.
 */
#include "db/MySqlSessionFacts.h"

#include <memory>

#include "db/TableDetails.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

std::string UnquoteMySqlName(std::string_view name) {
    name = TrimControl(name);
    // A name counts as quoted only when, once trimmed, it has at least two characters and begins
    // and ends with a backquote. Anything else, a lone backquote included, comes back trimmed but
    // otherwise as written.
    if (name.size() < 2 || name.front() != '`' || name.back() != '`')
        return std::string(name);
    std::string plain;
    // The loop runs between the outer backquotes. A doubled backquote keeps one and skips its
    // twin, so `a``b` gives a, then a backquote, then b.
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        plain += name[i];
        if (name[i] == '`' && name[i + 1] == '`')
            ++i;
    }
    return plain;
}

std::optional<MySqlTableFacts> ReadMySqlTableFacts(IConnection& connection,
                                                   std::string_view nameInStatement) {
    const std::string table = UnquoteMySqlName(nameInStatement);
    if (table.empty())
        return std::nullopt;
    const std::string literal = CatalogLiteral(DatabaseEngine::MySQL, table);
    MySqlTableFacts facts;
    try {
        std::unique_ptr<IQuery> query = connection.CreateQuery();
        query->SetSQL(
            "SELECT e.TRANSACTIONS, @@SESSION.sql_mode, @@SESSION.character_set_client "
            "FROM information_schema.TABLES t "
            "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
            "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = " +
            literal);
        query->Open();
        // No row means the table is not in the current database. A null sql_mode is taken as
        // nothing to go on as well.
        if (query->Eof() || query->IsNull(1))
            return std::nullopt;
        facts.Transactional = !query->IsNull(0) && SameName(TrimControl(query->AsText(0)), "YES");
        const std::string_view mode = query->AsText(1);
        facts.Strict = mode.find("STRICT_") != std::string_view::npos;
        facts.NoBackslashEscapes = ContainsText(mode, "NO_BACKSLASH_ESCAPES");
        facts.ClientCharset = query->IsNull(2) ? std::string() : std::string(query->AsText(2));
        query->Close();
        query->SetSQL(
            "SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
            literal + " ORDER BY ORDINAL_POSITION");
        query->Open();
        for (; !query->Eof(); query->Next())
            facts.Columns.emplace_back(query->AsText(0), query->AsText(1));
        query->Close();
    } catch (const DatabaseError& error) {
        // A lost connection is passed on so that the caller stops. Any other catalog error only
        // means the facts are unknown.
        if (IsConnectionLost(error))
            throw;
        return std::nullopt;
    }
    return facts;
}

}  // namespace vorlanex::db
