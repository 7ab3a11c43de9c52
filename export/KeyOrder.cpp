#include "export/KeyOrder.h"

#include <algorithm>
#include <set>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

std::vector<std::string> OrderByForeignKeys(db::IConnection& source, DatabaseEngine engine,
                                            TZTDBSchema& schema,
                                            const std::function<void(int from, int to)>& move) {
    if (!db::CanReadTableDetails(engine))
        return {};
    // The ticked tables in their order, and for each the ticked tables it refers to.
    std::vector<int> slots;
    std::vector<TZTTable*> ticked;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        if (schema.GetTable(i)->Export) {
            slots.push_back(i);
            ticked.push_back(schema.GetTable(i));
        }
    }
    std::vector<std::set<size_t>> refersTo(ticked.size());
    for (size_t i = 0; i < ticked.size(); ++i) {
        const auto details =
            db::ReadTableDetails(source, engine, QuoteName(ticked[i]->TableName, engine));
        if (!details)
            continue;
        for (const db::ForeignKeyDetails& key : details->ForeignKeys) {
            for (size_t j = 0; j < ticked.size(); ++j) {
                if (j != i && SameName(ticked[j]->TableName, key.ReferencedTable))
                    refersTo[i].insert(j);
            }
        }
    }
    // Each round places the first table, in the present order, whose references are placed.
    std::vector<size_t> order;
    std::vector<bool> placed(ticked.size(), false);
    std::vector<std::string> cycles;
    while (order.size() < ticked.size()) {
        bool progressed = false;
        for (size_t i = 0; i < ticked.size() && !progressed; ++i) {
            if (placed[i])
                continue;
            if (std::all_of(refersTo[i].begin(), refersTo[i].end(),
                            [&](size_t j) { return placed[j]; })) {
                placed[i] = true;
                order.push_back(i);
                progressed = true;
            }
        }
        if (progressed)
            continue;
        // Stuck: some tables refer to each other in a ring. The ones no other waiting table
        // refers to only wait for the ring and are left for later rounds; the ring's own are
        // placed in their order and named.
        std::vector<bool> ring(ticked.size());
        for (size_t i = 0; i < ticked.size(); ++i)
            ring[i] = !placed[i];
        for (bool pruned = true; pruned;) {
            pruned = false;
            for (size_t i = 0; i < ticked.size(); ++i) {
                if (!ring[i])
                    continue;
                const bool referred = std::any_of(
                    refersTo.begin(), refersTo.end(), [&](const std::set<size_t>& targets) {
                        const size_t from = static_cast<size_t>(&targets - refersTo.data());
                        return ring[from] && targets.count(i) > 0;
                    });
                if (!referred) {
                    ring[i] = false;
                    pruned = true;
                }
            }
        }
        std::string names;
        for (size_t i = 0; i < ticked.size(); ++i) {
            if (!ring[i])
                continue;
            names += (names.empty() ? "" : ", ") + ticked[i]->TableName;
            placed[i] = true;
            order.push_back(i);
        }
        cycles.push_back("The tables " + names +
                         " could not be put in key order: their foreign keys form a cycle, and "
                         "they keep their order");
    }
    // The ticked tables into their slots, the unticked ones where they were; then the list is
    // made so from its start, one move at a time.
    std::vector<const TZTTable*> wanted;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i)
        wanted.push_back(schema.GetTable(i));
    for (size_t k = 0; k < order.size(); ++k)
        wanted[static_cast<size_t>(slots[k])] = ticked[order[k]];
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
        int from = i;
        while (schema.GetTable(from) != wanted[static_cast<size_t>(i)])
            ++from;
        if (from == i)
            continue;
        if (move)
            move(from, i);
        else
            schema.MoveTable(from, i);
    }
    return cycles;
}

}  // namespace vorlanex
