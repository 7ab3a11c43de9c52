/*
 * Redraws the status log in its text box: Render cuts the document back to the first changed line
 * and writes the lines from there on as coloured runs, and Scroll keeps the end of the log in
 * view.
 */
#include "ui/StatusLogView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "export/StatusDisplay.h"
#include "ui/StatusTexts.h"

namespace vorlanex {

void StatusLogView::Render(const TStatusLog& log, size_t firstChanged) {
    QTextDocument* document = m_box.document();
    const auto& lines = log.Lines();
    const auto shown = static_cast<size_t>(document->blockCount());
    // Capped so it names a shown paragraph and a log line: 5 paragraphs shown, 7 lines and
    // firstChanged 6 give 4. An empty log wraps lines.size() - 1, so the check below fails and the
    // box is left as it is.
    size_t from = std::min({firstChanged, shown - 1, lines.size() - 1});
    if (from >= lines.size())
        return;

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // Remove paragraph "from" and everything after it, keeping the paragraphs before it.
    const QTextBlock first = document->findBlockByNumber(static_cast<int>(from));
    // Starting one character early takes the break before the paragraph too; the loop's
    // insertBlock puts it back.
    cursor.setPosition(from == 0 ? 0 : first.position() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (from == 0)
        cursor.setBlockCharFormat(QTextCharFormat());

    QTextCharFormat format;
    for (size_t i = from; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        for (const StatusRun& run : lines[i].Runs) {
            const Rgb rgb = ColourRgb(run.Colour);
            format.setForeground(QColor(rgb.Red, rgb.Green, rgb.Blue));
            format.setFontWeight(run.BoldUnderline ? QFont::Bold : QFont::Normal);
            format.setFontUnderline(run.BoldUnderline);
            cursor.insertText(QString::fromStdString(run.Text), format);
        }
    }
    cursor.endEditBlock();
}

void StatusLogView::Scroll() {
    QScrollBar* bar = m_box.verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace vorlanex
