#include "db/Database.h"

namespace vorlanex::db {

bool IsConnectionLost(const DatabaseError& error) noexcept {
    const std::string& state = error.SqlState();
    // The connection exception class of SQLSTATE, which ODBC drivers report for a broken link.
    if (state.size() == 5 && state[0] == '0' && state[1] == '8')
        return true;
    // PostgreSQL ending the session: administrator or crash shutdown, server not accepting.
    if (state == "57P01" || state == "57P02" || state == "57P03")
        return true;
    // MySQL and MariaDB client codes: server gone away, lost during a query, lost at handshake.
    const std::int32_t code = error.NativeCode();
    return code == 2006 || code == 2013 || code == 2055;
}

}  // namespace vorlanex::db
