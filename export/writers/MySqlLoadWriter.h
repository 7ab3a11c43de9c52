#pragma once

#include <future>
#include <memory>

#include "db/MySqlSessionFacts.h"
#include "export/writers/StatementWriter.h"

namespace vorlanex {

class TLoadPlan;

// MySQL and MariaDB: the table blocks run on a Connector/C session of their own (opened at the
// first block, with the settings the script made before it), whose local-infile handler serves
// the batch's rows from memory and refuses any file a server names: no file of the user can be
// read, and none is written. A block's INSERTs are gathered only for a table of a transactional
// engine in a strict session (elsewhere a failing row may leave the rows before it, or turn
// into a warning and a default); a batch goes by LOAD DATA LOCAL INFILE in a savepoint where the
// load reads every value as the INSERTs would, and stands only when it brought every row
// without a single warning. While the server loads one batch, the next is read and made ready: the load
// in flight has the connection to itself until it is settled. An INSERT too large for a batch
// goes by LOAD DATA alone, where the server's packet bound does not hold the value.
class TMySqlLoadWriter : public TBulkSessionWriter {
public:
    explicit TMySqlLoadWriter(WriterContext context);
    ~TMySqlLoadWriter() override;

    void ExecuteOutside(std::string_view statement, bool header) override;
    void BeginBlock(std::string_view table) override;
    bool TakesBatches() override;
    // Batches that may go by LOAD DATA are larger (each load costs the server more than its
    // rows); sent as INSERTs, they go in pieces within the server's packet bound.
    std::size_t BatchBytes() override;
    int StepsPerBatch() override;
    void Execute(std::string_view statement, std::string* whole) override;
    void Prepare(TInsertBatch& batch) override;
    void Start() override;
    std::optional<BatchOutcome> Settle() override;
    void Quiesce() noexcept override;
    bool InFlight() const noexcept override { return m_inFlight.has_value(); }

protected:
    void SendTogether(TInsertBatch& batch) override;

private:
    // The facts of the named table, read once per block and name.
    const db::MySqlTableFacts* factsOf(std::string_view table);
    // The plan for a batch of the head, made again when the head changes.
    TLoadPlan& planFor(std::string_view head);
    bool loadAlone(const std::string& statement);

    std::optional<bool> m_takesBatches;
    std::string m_factsTable;
    bool m_factsRead = false;
    std::optional<db::MySqlTableFacts> m_facts;
    std::shared_ptr<TLoadPlan> m_plan;
    std::optional<std::string> m_readyCommand;
    std::string m_readyRows;
    struct LoadInFlight {
        std::future<void> Done;
        TInsertBatch Statements;
        std::string Rows;
    };
    // The LOAD rows of the last batch sent, filled again for the next.
    std::string m_rowsSpare;
    std::optional<LoadInFlight> m_inFlight;
    bool m_loadRefused = false;
    // The bound of one statement: well below the server's max_allowed_packet.
    std::size_t packetBytes();
    std::optional<std::size_t> m_batchBytes;
};

}  // namespace vorlanex
