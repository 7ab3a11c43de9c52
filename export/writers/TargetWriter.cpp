/*
 * Chooses, for each database engine, the options the run uses to execute the program's own script,
 * and builds the writer object for a write path. ExecutionOptionsFor picks the path and the text
 * checks. The run then passes that path, with a WriterContext, to MakeTargetWriter, and the writer
 * it builds takes over the context.
 */
#include "export/writers/TargetWriter.h"

#include "export/writers/MySqlLoadWriter.h"
#include "export/writers/PgCopyWriter.h"
#include "export/writers/SqliteBindWriter.h"
#include "export/writers/StatementWriter.h"

namespace vorlanex {

ExecutionOptions ExecutionOptionsFor(DatabaseEngine engine) {
    ExecutionOptions options;
    options.Engine = engine;
    // Only PostgreSQL and MySQL get the UTF-8 check, and only PostgreSQL gets the NUL check; every
    // other engine keeps both flags false.
    options.TextMustBeUtf8 =
        engine == DatabaseEngine::PostgreSQL || engine == DatabaseEngine::MySQL;
    options.TextRefusesNul = engine == DatabaseEngine::PostgreSQL;
    switch (engine) {
        case DatabaseEngine::PostgreSQL:
            options.Path = WritePath::PgCopy;
            break;
        case DatabaseEngine::MySQL:
            options.Path = WritePath::MySqlLoad;
            break;
        case DatabaseEngine::SQLite:
            options.Path = WritePath::SqliteBind;
            break;
        // Any engine not listed, including the default engine value, gets one statement at a time.
        default:
            options.Path = WritePath::OneByOne;
            break;
    }
    return options;
}

std::unique_ptr<ITargetWriter> MakeTargetWriter(WritePath path, WriterContext context) {
    switch (path) {
        case WritePath::MultiRow:
            return std::make_unique<TMultiRowWriter>(std::move(context));
        case WritePath::PgCopy:
            return std::make_unique<TPgCopyWriter>(std::move(context));
        case WritePath::MySqlLoad:
            return std::make_unique<TMySqlLoadWriter>(std::move(context));
        case WritePath::SqliteBind:
            return std::make_unique<TSqliteBindWriter>(std::move(context));
        case WritePath::OneByOne:
            break;
    }
    // OneByOne, and any path value the switch does not list, lands here and gets the statement
    // writer.
    return std::make_unique<TStatementWriter>(std::move(context));
}

}  // namespace vorlanex
