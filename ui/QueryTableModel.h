#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"

namespace vorlanex {

// The rows of an open query for a read-only grid, read from the query as the grid scrolls to
// them, so that a table of millions of rows shows at once and costs only what was looked at.
class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read at a time as the grid asks for more.
    static constexpr int kBatchRows = 256;
    // Text longer than this is cut in the cell; the tooltip holds the whole value.
    static constexpr int kCellCharacters = 200;
    // Bytes of a binary value shown as hex in the cell.
    static constexpr int kPreviewBytes = 16;

    // Takes an open query positioned on its first row.
    explicit QueryTableModel(std::unique_ptr<db::IQuery> query, QObject* parent = nullptr);
    ~QueryTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Reads the next rows. A failure of the driver (a connection lost while scrolling) keeps the
    // rows read so far, stops fetching and is told by fetchFailed; it never reaches the event
    // loop.
    void fetchMore(const QModelIndex& parent) override;
    // The driver's message when fetching stopped on a failure; empty otherwise.
    const QString& FetchError() const noexcept { return m_fetchError; }

signals:
    void fetchFailed(const QString& message);

private:
    struct Cell {
        enum Kind : unsigned char { Text, Null, Binary };
        Kind What = Null;
        std::string Value;
    };

    std::unique_ptr<db::IQuery> m_query;
    std::vector<QString> m_headers;
    std::vector<bool> m_numeric;
    std::vector<std::vector<Cell>> m_rows;
    QString m_fetchError;
};

// A binary value as the grid shows it: its first bytes in hex and its length.
QString BinaryPreview(const std::string& bytes, int previewBytes);

}  // namespace vorlanex
