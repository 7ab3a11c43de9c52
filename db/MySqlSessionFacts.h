#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace vorlanex::db {

// What a MySQL or MariaDB session and one of its tables are, as far as loading rows goes.
struct MySqlTableFacts {
    // The table's engine rolls back a failed statement whole (InnoDB, not MyISAM).
    bool Transactional = false;
    // The session's sql_mode is strict: a value that does not fit is an error, not a warning.
    bool Strict = false;
    // The session reads a backslash in a literal as itself.
    bool NoBackslashEscapes = false;
    // The character set the session reads statements in.
    std::string ClientCharset;
    // The table's columns in their order: the name and information_schema's DATA_TYPE.
    std::vector<std::pair<std::string, std::string>> Columns;
};

// The facts of the table of the current database that a statement names as nameInStatement
// (backquoted or not). Nothing when the table is not there or the catalog cannot be read; throws
// only where the connection is lost. Every name goes into the queries as a safe literal.
std::optional<MySqlTableFacts> ReadMySqlTableFacts(IConnection& connection,
                                                   std::string_view nameInStatement);

// A name as a statement writes it, without MySQL's backquotes: `a``b` is a`b.
std::string UnquoteMySqlName(std::string_view name);

}  // namespace vorlanex::db
