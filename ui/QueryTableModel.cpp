/*
 * Feeds a read-only grid from an open query through Qt's canFetchMore and fetchMore protocol,
 * kBatchRows rows at a time. The constructor reads the column names and numeric flags once. Each
 * fetch copies rows into Cells (null, text or binary) and advances the query, so the query always
 * sits on the first unread row. data() formats each cell by role, and a driver failure stops
 * fetching for good and is reported by fetchFailed.
 */
#include "ui/QueryTableModel.h"

#include <QBrush>
#include <QFont>

namespace vorlanex {

namespace {
const QString kNullText = QStringLiteral("NULL");
}

// Each byte becomes two uppercase hex digits. For example, bytes 1F A0 with a limit of 16 give
// "0x1FA0 (2 bytes)", while 20 bytes give 32 digits, an ellipsis and " (20 bytes)".
QString BinaryPreview(const std::string& bytes, int previewBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString text = QStringLiteral("0x");
    const size_t shown = std::min(bytes.size(), static_cast<size_t>(previewBytes));
    for (size_t i = 0; i < shown; ++i) {
        // The cast to unsigned char keeps bytes above 0x7F from going negative, so both indexes
        // stay within 0 to 15.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += QLatin1Char(kHex[byte >> 4]);
        text += QLatin1Char(kHex[byte & 0x0F]);
    }
    if (shown < bytes.size())
        text += QStringLiteral("…");
    return text + QStringLiteral(" (%1 bytes)").arg(bytes.size());
}

QueryTableModel::QueryTableModel(std::unique_ptr<db::IQuery> query, QObject* parent)
    : QAbstractTableModel(parent), m_query(std::move(query)) {
    // m_headers and m_numeric grow together, one entry per field, so column i indexes both.
    for (int i = 0; i < m_query->FieldCount(); ++i) {
        m_headers.push_back(QString::fromStdString(m_query->FieldName(i)));
        // Numbers stand to the right, as a reader compares them digit by digit.
        switch (m_query->FieldTypeOf(i)) {
            case FieldType::SmallInt:
            case FieldType::Integer:
            case FieldType::Word:
            case FieldType::LargeInt:
            case FieldType::AutoInc:
            case FieldType::Float:
            case FieldType::Currency:
            case FieldType::BCDBinary:
            case FieldType::FMTBcd:
                m_numeric.push_back(true);
                break;
            default:
                m_numeric.push_back(false);
                break;
        }
    }
}

QueryTableModel::~QueryTableModel() = default;

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

bool QueryTableModel::canFetchMore(const QModelIndex& parent) const {
    // Once an error is recorded, this stays false for the life of the model, even while the query
    // is open.
    return !parent.isValid() && m_fetchError.isEmpty() && m_query->IsOpen() && !m_query->Eof();
}

void QueryTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<std::vector<Cell>> batch;
    batch.reserve(kBatchRows);
    const int columns = static_cast<int>(m_headers.size());
    try {
        while (static_cast<int>(batch.size()) < kBatchRows && !m_query->Eof()) {
            // Every cell starts as Null, so a null column simply keeps its default.
            std::vector<Cell> row(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                Cell& cell = row[static_cast<size_t>(i)];
                if (m_query->IsNull(i))
                    continue;
                cell.What = m_query->IsBinary(i) ? Cell::Binary : Cell::Text;
                // Binary values are stored as the string the query returns; the hex preview is
                // made only when they are displayed.
                cell.Value = std::string(m_query->AsText(i));
            }
            batch.push_back(std::move(row));
            // The row is already in the batch before Next, so if Next throws, that row is still
            // kept.
            m_query->Next();
        }
    } catch (const std::exception& error) {
        m_fetchError = QString::fromStdString(error.what());
        // An empty driver message gets a fallback, so a non-empty FetchError always means fetching
        // has stopped.
        if (m_fetchError.isEmpty())
            m_fetchError = QStringLiteral("The rows could not be read");
    }
    if (!batch.empty()) {
        const int first = static_cast<int>(m_rows.size());
        // The last row is inclusive: with 512 rows held and 256 read, rows 512 to 767 are
        // inserted.
        beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
        std::move(batch.begin(), batch.end(), std::back_inserter(m_rows));
        endInsertRows();
    }
    // This is emitted after the rows are inserted, and only on the failing call, because later
    // calls return at the canFetchMore check.
    if (!m_fetchError.isEmpty())
        emit fetchFailed(m_fetchError);
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Cell& cell =
        m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    // The alignment comes from the column alone, so nulls and binary cells line up with the other
    // values in their column.
    if (role == Qt::TextAlignmentRole)
        return m_numeric[static_cast<size_t>(index.column())]
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    switch (role) {
        case Qt::DisplayRole:
            if (cell.What == Cell::Null)
                return kNullText;
            if (cell.What == Cell::Binary)
                return BinaryPreview(cell.Value, kPreviewBytes);
            {
                QString text = QString::fromStdString(cell.Value);
                if (text.size() > kCellCharacters)
                    text = text.left(kCellCharacters) + QStringLiteral("…");
                // One line per cell; the tooltip keeps the line breaks.
                return text.replace(QLatin1Char('\n'), QChar(0x21B5)).remove(QLatin1Char('\r'));
            }
        case Qt::ToolTipRole:
            // A tooltip appears only when the cell hides part of the value. Binary values get a
            // longer preview of up to 256 bytes, not the whole value.
            if (cell.What == Cell::Text &&
                (cell.Value.size() > static_cast<size_t>(kCellCharacters) ||
                 cell.Value.find('\n') != std::string::npos))
                return QString::fromStdString(cell.Value);
            if (cell.What == Cell::Binary && cell.Value.size() > static_cast<size_t>(kPreviewBytes))
                return BinaryPreview(cell.Value, 256);
            return {};
        case Qt::ForegroundRole:
            if (cell.What == Cell::Null)
                return QBrush(Qt::gray);
            return {};
        case Qt::FontRole:
            if (cell.What == Cell::Null) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        default:
            return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < columnCount() ? m_headers[static_cast<size_t>(section)] : QVariant();
}

}  // namespace vorlanex
