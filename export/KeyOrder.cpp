#include "export/KeyOrder.h"

#include <algorithm>
#include <set>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// For each ticked table, the indexes of the other ticked tables its foreign keys refer to.
std::vector<std::set<size_t>> referencesOf(db::IConnection& source, DatabaseEngine engine,
                                           const std::vector<TZTTable*>& ticked) {
    std::vector<std::set<size_t>> refersTo(ticked.size());
    for (size_t i = 0; i < ticked.size(); ++i) {
        const auto details = db::ReadTableKeys(source, engine, ticked[i]->TableName,
                                               QuoteName(ticked[i]->TableName, engine));
        if (!details)
            continue;
        for (const db::ForeignKeyDetails& key : details->ForeignKeys) {
            for (size_t j = 0; j < ticked.size(); ++j) {
                if (j != i && SameName(ticked[j]->TableName, key.ReferencedTable))
                    refersTo[i].insert(j);
            }
        }
    }
    return refersTo;
}

// Of the tables not placed, those on a ring of references: the ones no other waiting table
// refers to only wait for the ring, and are pruned until none is left to prune.
std::vector<bool> ringOf(const std::vector<std::set<size_t>>& refersTo,
                         const std::vector<bool>& placed) {
    std::vector<bool> ring(placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        ring[i] = !placed[i];
    for (bool pruned = true; pruned;) {
        pruned = false;
        for (size_t i = 0; i < ring.size(); ++i) {
            if (!ring[i])
                continue;
            bool referred = false;
            for (size_t from = 0; from < refersTo.size() && !referred; ++from)
                referred = ring[from] && refersTo[from].count(i) > 0;
            if (!referred) {
                ring[i] = false;
                pruned = true;
            }
        }
    }
    return ring;
}

// Each round places the first table, in the present order, whose references are placed; where
// none can be, the ring's tables are placed in their order and named.
std::vector<size_t> keyOrder(const std::vector<TZTTable*>& ticked,
                             const std::vector<std::set<size_t>>& refersTo,
                             std::vector<std::string>& cycles) {
    std::vector<size_t> order;
    std::vector<bool> placed(ticked.size(), false);
    while (order.size() < ticked.size()) {
        bool progressed = false;
        for (size_t i = 0; i < ticked.size() && !progressed; ++i) {
            if (placed[i] || !std::all_of(refersTo[i].begin(), refersTo[i].end(),
                                          [&](size_t j) { return placed[j]; }))
                continue;
            placed[i] = true;
            order.push_back(i);
            progressed = true;
        }
        if (progressed)
            continue;
        const std::vector<bool> ring = ringOf(refersTo, placed);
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
    return order;
}

}  // namespace

std::vector<std::string> OrderByForeignKeys(db::IConnection& source, DatabaseEngine engine,
                                            TZTDBSchema& schema,
                                            const std::function<void(int from, int to)>& move) {
    if (!db::CanReadTableDetails(engine))
        return {};
    // The ticked tables in their order, and the places they take.
    std::vector<int> slots;
    std::vector<TZTTable*> ticked;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        if (schema.GetTable(i)->Export) {
            slots.push_back(i);
            ticked.push_back(schema.GetTable(i));
        }
    }
    std::vector<std::string> cycles;
    const std::vector<size_t> order =
        keyOrder(ticked, referencesOf(source, engine, ticked), cycles);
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
