/*
 * Works out, for each table to be copied, the WHERE condition that picks its rows. Planner reads
 * the foreign keys of ticked tables, ticking the tables they refer to when keys are followed. It
 * then builds conditions in two passes: first each table's own rows (its filter, and for
 * dependents the rows that refer to chosen rows of restricted parents), then, when following keys,
 * those rows plus every row chosen rows refer to. Plan changes the schema's ticks only after every
 * condition is built; Where falls back to a table's own filter, and CountOrphans counts chosen
 * rows whose keys point outside the chosen rows they refer to.
 */
#include "export/RowSubset.h"

#include <mutex>
#include <optional>
#include <set>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"
#include "model/TextHelpers.h"

namespace vorlanex {

namespace {

// A condition the program writes reaching this length means a web of foreign keys whose paths
// multiply; the source would refuse it anyway.
constexpr size_t kLongestCondition = 4 * 1024 * 1024;

// Names joined by commas, each as ExactName writes it and preceded by prefix; an empty list gives
// an empty string.
std::string columnList(const std::vector<std::string>& columns, DatabaseEngine engine,
                       std::string_view prefix = {}) {
    std::string list;
    for (const std::string& column : columns)
        list += (list.empty() ? "" : ", ") + std::string(prefix) + ExactName(column, engine);
    return list;
}

// One column as itself, several as a row value.
std::string rowValue(const std::vector<std::string>& columns, DatabaseEngine engine) {
    const std::string list = columnList(columns, engine);
    return columns.size() == 1 ? list : "(" + list + ")";
}

// One IS NOT NULL test per column, joined by AND.
std::string noneNull(const std::vector<std::string>& columns, DatabaseEngine engine,
                     std::string_view prefix = {}) {
    std::string all;
    for (const std::string& column : columns)
        all += (all.empty() ? "" : " AND ") + std::string(prefix) + ExactName(column, engine) +
               " IS NOT NULL";
    return all;
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string all;
    for (const std::string& part : parts)
        all += (all.empty() ? "" : std::string(with)) + part;
    return all;
}

// None selects no rows, All every row (no WHERE at all), Some the rows passing Condition.
enum class Rows : std::uint8_t { None, All, Some };

struct Chosen {
    Rows Kind = Rows::None;
    std::string Condition;  // in parentheses, for Some
};

// A WHERE clause only for Some, so a subquery on an All table reads every row.
std::string whereOf(const Chosen& chosen) {
    return chosen.Kind == Rows::Some ? " WHERE " + chosen.Condition : std::string();
}

// One foreign key, as indexes into the planner's table list; Columns of From pair up with
// Referenced of To, and both have the same length.
struct Link {
    size_t From = 0;
    size_t To = 0;
    std::vector<std::string> Columns;
    std::vector<std::string> Referenced;
};

class Planner {
public:
    Planner(db::IConnection& source, DatabaseEngine engine, TZTDBSchema& schema, bool followKeys)
        : m_source(source), m_schema(schema), m_engine(engine), m_followKeys(followKeys) {
        // A table's position here is its index in every vector of the planner and in each Link.
        for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
            const TZTTable* table = schema.GetTable(i);
            m_tables.push_back(schema.GetTable(i));
            m_ticked.push_back(table->Export);
            // A table an earlier run ticked for the rows chosen rows refer to takes those again.
            m_chosenFirst.push_back(table->Export && !(followKeys && table->ReferencedOnly));
        }
        // Tells tables ticked by following keys from those ticked beforehand, for tick().
        m_tickedFirst = m_ticked;
        m_details.resize(m_tables.size());
        m_read.resize(m_tables.size(), false);
    }

    // Reads the foreign keys of the ticked tables and, following them, of the tables they reach.
    void readLinks(std::vector<std::string>& tickedLines) {
        std::vector<size_t> waiting;
        for (size_t i = 0; i < m_tables.size(); ++i) {
            if (m_ticked[i])
                waiting.push_back(i);
        }
        // Indexes rather than iterators, as push_back below may reallocate waiting; each table
        // enters at most once because it is ticked as it is pushed.
        for (size_t next = 0; next < waiting.size(); ++next) {
            const size_t from = waiting[next];
            const db::TableDetails* details = detailsOf(from);
            // A table whose keys could not be read gives no links.
            if (!details)
                continue;
            for (const db::ForeignKeyDetails& key : details->ForeignKeys) {
                const std::optional<size_t> to = tableNamed(key.ReferencedTable);
                if (!to)
                    continue;
                if (!m_ticked[*to]) {
                    if (!m_followKeys)
                        continue;
                    m_ticked[*to] = true;
                    waiting.push_back(*to);
                    tickedLines.push_back("Table " + m_tables[*to]->TableName +
                                          " was ticked: chosen rows of " +
                                          m_tables[from]->TableName + " refer to its rows.");
                }
                std::vector<std::string> referenced = key.ReferencedColumns;
                // A key naming no referenced columns refers to the parent's primary key.
                if (referenced.empty()) {
                    if (const db::TableDetails* parent = detailsOf(*to))
                        referenced = parent->PrimaryKey;
                }
                // If the parent's details could not be read, referenced stays empty and the counts
                // differ, so the key is dropped.
                if (referenced.size() != key.Columns.size())
                    continue;
                m_links.push_back({from, *to, key.Columns, std::move(referenced)});
            }
        }
    }

    // Each ticked table's condition, by its name; empty for every row.
    std::map<std::string, std::string> conditions() {
        // Every ticked table gets its base first, since followed reads m_base of the tables that
        // refer to it.
        m_base.assign(m_tables.size(), std::nullopt);
        m_final.assign(m_tables.size(), std::nullopt);
        m_state.assign(m_tables.size(), 0);
        for (size_t i = 0; i < m_tables.size(); ++i) {
            if (m_ticked[i])
                base(i);
        }
        // base and followed both mark m_state to find rings, so it is cleared between the passes.
        m_state.assign(m_tables.size(), 0);
        std::map<std::string, std::string> where;
        for (size_t i = 0; i < m_tables.size(); ++i) {
            if (!m_ticked[i])
                continue;
            // Without following keys the base is final.
            const Chosen& chosen = m_followKeys ? followed(i) : *m_base[i];
            if (chosen.Condition.size() > kLongestCondition)
                throw db::DatabaseError("The rows of table " + m_tables[i]->TableName +
                                        " are reached by too many paths of foreign keys to be "
                                        "chosen in one statement.");
            // A table no chosen row refers to any longer copies none.
            where[m_tables[i]->TableName] = chosen.Kind == Rows::Some   ? chosen.Condition
                                            : chosen.Kind == Rows::None ? "(1 = 0)"
                                                                        : "";
        }
        return where;
    }

    // Only tables that readLinks ticked itself are marked, as ticked and as referenced only, under
    // the schema's tick lock.
    void tick() {
        const std::lock_guard lock(m_schema.TickLock());
        for (size_t i = 0; i < m_tables.size(); ++i) {
            if (m_ticked[i] && !m_tickedFirst[i]) {
                m_tables[i]->Export = true;
                m_tables[i]->ReferencedOnly = true;
            }
        }
    }

    const std::vector<Link>& links() const { return m_links; }
    const std::string& nameOf(size_t index) const { return m_tables[index]->TableName; }

private:
    // The result is cached, a failed read too, so each table is read at most once.
    const db::TableDetails* detailsOf(size_t index) {
        if (!m_read[index]) {
            m_read[index] = true;
            m_details[index] = db::ReadTableKeys(m_source, m_engine, m_tables[index]->TableName,
                                                 QuoteName(m_tables[index]->TableName, m_engine));
        }
        return m_details[index] ? &*m_details[index] : nullptr;
    }

    std::optional<size_t> tableNamed(const std::string& name) const {
        for (size_t i = 0; i < m_tables.size(); ++i) {
            if (SameName(m_tables[i]->TableName, name))
                return i;
        }
        return std::nullopt;
    }

    std::string from(size_t index) const {
        return " FROM " + QuoteName(m_tables[index]->TableName, m_engine);
    }

    // A parent whose rows are limited first-hand: ticked beforehand and with a row filter or its
    // own dependents.
    bool restricted(size_t index) const {
        return m_chosenFirst[index] &&
               (!IsBlank(m_tables[index]->RowFilter) || m_tables[index]->Dependents);
    }

    // The rows chosen by the table's own filter and, for dependents, by what they refer to.
    const Chosen& base(size_t index) {
        if (m_base[index])
            return *m_base[index];
        const TZTTable& table = *m_tables[index];
        const std::string filter =
            IsBlank(table.RowFilter) ? std::string() : "(" + table.RowFilter + ")";
        // A table ticked only for what chosen rows refer to starts with no rows; followed adds
        // those.
        if (!m_chosenFirst[index]) {
            m_base[index] = Chosen{};
            return *m_base[index];
        }
        if (!table.Dependents) {
            m_base[index] = Chosen{filter.empty() ? Rows::All : Rows::Some, filter};
            return *m_base[index];
        }
        // State 1 means the table is already on the present path of recursion, so its dependents
        // form a ring.
        if (m_state[index] == 1)
            throw db::DatabaseError("The dependent tables " + ringThrough(index) +
                                    " refer to each other in a ring: their rows cannot be chosen "
                                    "by what they refer to.");
        m_state[index] = 1;
        std::vector<std::string> parts;
        for (const Link& link : m_links) {
            // Only foreign keys to restricted parents give a part; a key to the table itself is
            // left out.
            if (link.From != index || link.To == index || !restricted(link.To))
                continue;
            // m_path records the recursion so that ringThrough can name the ring.
            m_path.push_back(index);
            const Chosen& parent = base(link.To);
            m_path.pop_back();
            // For a key (a) to parent p's id this reads "a IN (SELECT id FROM p WHERE (...))",
            // with ExactName and QuoteName forms of the names.
            parts.push_back(rowValue(link.Columns, m_engine) + " IN (SELECT " +
                            columnList(link.Referenced, m_engine) + from(link.To) +
                            whereOf(parent) + ")");
        }
        m_state[index] = 2;
        // A dependent with no such parent has nothing to choose its rows by.
        if (parts.empty())
            throw db::DatabaseError(
                "Table " + table.TableName +
                " takes the rows that refer to chosen rows, but none of its foreign keys refers "
                "to a ticked table whose rows are chosen by a row filter or as dependents.");
        // A row is chosen when it refers to chosen rows of any one parent, and passes its own
        // filter too.
        std::string condition = "(" + joined(parts, " OR ") + ")";
        if (!filter.empty())
            condition = "(" + filter + " AND " + condition + ")";
        m_base[index] = Chosen{Rows::Some, condition};
        return *m_base[index];
    }

    // The table's own rows and every row that chosen rows of other tables, and its own chosen
    // rows, refer to.
    const Chosen& followed(size_t index) {
        if (m_final[index])
            return *m_final[index];
        // m_base holds a value for every ticked table, and links start only at ticked tables, so
        // this holds at each level of recursion.
        const Chosen& own = *m_base[index];
        // All already takes every row referred to, so no referring table needs visiting.
        if (own.Kind == Rows::All) {
            m_final[index] = own;
            return *m_final[index];
        }
        if (m_state[index] == 1)
            throw db::DatabaseError("The foreign keys of tables " + ringThrough(index) +
                                    " form a ring: the rows they refer to cannot be followed. "
                                    "Copy them without following keys, or untick one of them.");
        m_state[index] = 1;
        std::vector<std::string> parts;
        if (own.Kind == Rows::Some)
            parts.push_back(own.Condition);
        const Link* self = nullptr;
        for (const Link& link : m_links) {
            // Only keys that refer to this table bring rows into it.
            if (link.To != index)
                continue;
            if (link.From == index) {
                if (self)
                    throw db::DatabaseError("Table " + m_tables[index]->TableName +
                                            " has more than one foreign key to itself: the rows "
                                            "they refer to cannot be followed.");
                self = &link;
                continue;
            }
            m_path.push_back(index);
            const Chosen& child = followed(link.From);
            m_path.pop_back();
            // A table choosing no rows refers to none.
            if (child.Kind != Rows::None)
                parts.push_back(rowValue(link.Referenced, m_engine) + " IN (SELECT " +
                                columnList(link.Columns, m_engine) + from(link.From) +
                                whereOf(child) + ")");
        }
        m_state[index] = 2;
        // Neither own rows nor rows referred to: conditions writes this as (1 = 0).
        if (parts.empty()) {
            m_final[index] = Chosen{};
            return *m_final[index];
        }
        std::string condition = "(" + joined(parts, " OR ") + ")";
        // Rows chosen so far may refer to further rows of the same table, so the condition is
        // widened up those chains.
        if (self)
            condition = closedOver(index, *self, condition);
        m_final[index] = Chosen{Rows::Some, condition};
        return *m_final[index];
    }

    // The rows that pass condition and every row they refer to through the table's foreign
    // key to itself, up its chains.
    std::string closedOver(size_t index, const Link& self, const std::string& condition) const {
        // The index in the names keeps the recursive queries of different tables apart when one
        // nests inside another.
        const std::string chain = "vorlanex_chain" + std::to_string(index);
        const std::string step = "vorlanex_step" + std::to_string(index);
        std::vector<std::string> keys;
        std::string joinOn;
        for (size_t k = 0; k < self.Referenced.size(); ++k) {
            keys.push_back("k" + std::to_string(k));
            joinOn += (k == 0 ? "" : " AND ") + step + "." +
                      ExactName(self.Referenced[k], m_engine) + " = " + chain + ".k" +
                      std::to_string(k);
        }
        // The chain starts with the keys of rows passing condition; each step joins the rows whose
        // key is in the chain and adds the keys they refer to, stopping at rows with a NULL
        // foreign key. UNION drops repeats, so a loop in the data ends the recursion. For id and
        // manager_id, the chosen ids are followed by their managers' ids, then theirs, and so on.
        return "(" + rowValue(self.Referenced, m_engine) + " IN (WITH RECURSIVE " + chain + "(" +
               joined(keys, ", ") + ") AS (SELECT " + columnList(self.Referenced, m_engine) +
               from(index) + " WHERE " + condition + " UNION SELECT " +
               columnList(self.Columns, m_engine, step + ".") + from(index) + " " + step +
               " JOIN " + chain + " ON " + joinOn + " WHERE " +
               noneNull(self.Columns, m_engine, step + ".") + ") SELECT " + joined(keys, ", ") +
               " FROM " + chain + "))";
    }

    // The tables from the one met twice to the end of the present path.
    std::string ringThrough(size_t index) const {
        // From the first time index appears on m_path to its end; if it is not on the path, only
        // its own name.
        std::vector<std::string> names;
        bool inRing = false;
        for (const size_t step : m_path) {
            inRing = inRing || step == index;
            if (inRing)
                names.push_back(m_tables[step]->TableName);
        }
        if (names.empty())
            names.push_back(m_tables[index]->TableName);
        return joined(names, ", ");
    }

    db::IConnection& m_source;
    TZTDBSchema& m_schema;
    DatabaseEngine m_engine;
    bool m_followKeys;
    std::vector<TZTTable*> m_tables;
    std::vector<bool> m_chosenFirst;
    std::vector<bool> m_ticked;
    std::vector<bool> m_tickedFirst;
    std::vector<std::optional<db::TableDetails>> m_details;
    std::vector<bool> m_read;
    std::vector<Link> m_links;
    std::vector<std::optional<Chosen>> m_base;
    std::vector<std::optional<Chosen>> m_final;
    std::vector<int> m_state;  // 0 not seen, 1 on the present path, 2 done
    // Indexes of the tables that base or followed is inside, outermost first.
    std::vector<size_t> m_path;
};

}  // namespace

// Following keys always needs a plan; otherwise only a ticked dependent table does, since a row
// filter alone is applied by Where without one.
bool SubsetNeeded(const TZTDBSchema& schema, bool followKeys) {
    if (followKeys)
        return true;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (table.Export && table.Dependents)
            return true;
    }
    return false;
}

TRowSubset TRowSubset::Plan(db::IConnection& source, DatabaseEngine engine, TZTDBSchema& schema,
                            bool followKeys, std::vector<std::string>* ticked) {
    Planner planner(source, engine, schema, followKeys);
    std::vector<std::string> lines;
    planner.readLinks(lines);
    TRowSubset subset;
    subset.m_engine = engine;
    subset.m_planned = true;
    // conditions throws DatabaseError on a ring, a dependent without a restricted parent, several
    // keys to itself or an overlong condition, so the schema is left untouched then.
    subset.m_where = planner.conditions();
    // Edges keep table names rather than indexes, for CountOrphans after the planner is gone.
    for (const Link& link : planner.links())
        subset.m_edges.push_back(
            {planner.nameOf(link.From), planner.nameOf(link.To), link.Columns, link.Referenced});
    // Only once every condition could be written does the selection change.
    if (ticked) {
        planner.tick();
        ticked->insert(ticked->end(), lines.begin(), lines.end());
    }
    return subset;
}

// A table missing from the plan, or a subset never planned, uses its own filter; an empty result
// means every row.
std::string TRowSubset::Where(const TZTTable& table) const {
    if (m_planned) {
        const auto found = m_where.find(table.TableName);
        if (found != m_where.end())
            return found->second;
    }
    return IsBlank(table.RowFilter) ? std::string() : "(" + table.RowFilter + ")";
}

std::vector<OrphanCount> TRowSubset::CountOrphans(db::IConnection& source) const {
    std::vector<OrphanCount> orphans;
    for (const Edge& edge : m_edges) {
        const auto from = m_where.find(edge.From);
        const auto to = m_where.find(edge.To);
        // When the referenced table copies every row, no key can point outside it.
        if (from == m_where.end() || to == m_where.end() || to->second.empty())
            continue;
        // The referenced keys are limited to non-NULL values because NOT IN against a list holding
        // a NULL is never true; rows with any NULL key column are not counted either.
        const std::string sql = "SELECT COUNT(*) FROM " + QuoteName(edge.From, m_engine) +
                                " WHERE " + (from->second.empty() ? "" : from->second + " AND ") +
                                noneNull(edge.Columns, m_engine) + " AND " +
                                rowValue(edge.Columns, m_engine) + " NOT IN (SELECT " +
                                columnList(edge.Referenced, m_engine) + " FROM " +
                                QuoteName(edge.To, m_engine) + " WHERE " + to->second + " AND " +
                                noneNull(edge.Referenced, m_engine) + ")";
        auto query = source.CreateQuery();
        query->SetSQL(sql);
        query->Open();
        // No result row counts as zero.
        const std::int64_t rows = query->Eof() ? 0 : query->AsInteger(0);
        query->Close();
        if (rows > 0)
            orphans.push_back(
                {edge.From, "(" + joined(edge.Columns, ", ") + ") -> " + edge.To, edge.To, rows});
    }
    return orphans;
}

}  // namespace vorlanex
