#pragma once

#include <future>
#include <optional>
#include <vector>

#include "export/PgCopyText.h"
#include "export/writers/StatementWriter.h"

namespace vorlanex {

// Which form of COPY a batch's rows take: none (they go as a multi-row INSERT), the text form,
// or the binary form, which the server reads with less work.
enum class CopyForm : std::uint8_t { None, Text, Binary };

// How the batches of one table block go by COPY: the command and how each column takes a
// value. Unusable when the target's columns could not be read; the batches then go as
// multi-row INSERTs.
class TCopyPlan {
public:
    TCopyPlan() = default;
    // binary: the binary form of each column, where every column has one the program writes and
    // the run may use it.
    TCopyPlan(std::string head, std::string command, std::vector<CopyColumn> columns,
              std::vector<BinaryColumn> binary)
        : m_head(std::move(head)),
          m_command(std::move(command)),
          m_columns(std::move(columns)),
          m_binary(std::move(binary)) {}

    // The INSERT head the plan was made for: a batch of another head needs a plan of its own.
    bool Fits(std::string_view head) const noexcept { return head == m_head; }
    bool Usable() const noexcept { return !m_columns.empty(); }
    // The COPY command for rows of the form.
    std::string Command(CopyForm form) const { return m_command + std::string(Options(form)); }
    // What follows a COPY command for rows of the form.
    static std::string_view Options(CopyForm form) noexcept {
        return form == CopyForm::Binary ? " WITH (FORMAT binary)" : "";
    }
    // The batch's rows in the binary form where every value has one, else in the text form;
    // None, with rows as they were, when a row holds a value that COPY would not take exactly
    // as its INSERT. Once a batch of the table has had to go in the text form, the later ones go
    // in it at once, rather than be written twice each.
    CopyForm AppendRows(const TInsertBatch& batch, std::string& rows);

private:
    std::string m_head;
    std::string m_command;
    std::vector<CopyColumn> m_columns;
    std::vector<BinaryColumn> m_binary;
    bool m_textOnly = false;
};

// PostgreSQL: the table blocks run on a libpq session of their own (opened at the first block,
// with the settings the script made before it), every statement in a savepoint, so that a
// failure leaves nothing of it, as the driver does; batches go by COPY where COPY reads every
// value of them as the INSERTs would, else as one multi-row INSERT. Without a session the
// writer is a multi-row writer over the driver.
// While the server copies one batch, the next is read and made ready: the COPY in flight has
// the session to itself until it is settled.
class TPgCopyWriter : public TBulkSessionWriter {
public:
    using TBulkSessionWriter::TBulkSessionWriter;
    ~TPgCopyWriter() override;
    // Batches that go by COPY are larger: each COPY command costs the server more than its
    // rows.
    std::size_t BatchBytes() override;
    int StepsPerBatch() override;

    void ExecuteOutside(std::string_view statement, bool header) override;
    void BeginBlock(std::string_view table) override;
    void Execute(std::string_view statement, std::string* whole) override;
    void Prepare(TInsertBatch& batch) override;
    void Start() override;
    std::optional<BatchOutcome> Settle() override;
    void Quiesce() noexcept override;
    bool InFlight() const noexcept override { return m_inFlight.has_value(); }

protected:
    void SendTogether(TInsertBatch& batch) override;

private:
    // The COPY rows of the batch readied, where it goes by COPY on its own, and their form.
    std::optional<std::string> m_readyRows;
    CopyForm m_readyForm = CopyForm::None;
    struct CopyInFlight {
        std::future<void> Done;
        TInsertBatch Statements;
        std::string Rows;
    };
    // The COPY rows of the last batch sent, filled again for the next.
    std::string m_rowsSpare;
    std::optional<CopyInFlight> m_inFlight;
    std::optional<TCopyPlan> m_plan;
    // The head the session's staging table was made for, for batches with a conflict clause.
    std::string m_stageHead;
    void sendThroughStage(TInsertBatch& batch);
};

}  // namespace vorlanex
