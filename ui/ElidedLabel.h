#pragma once

#include <QLabel>
#include <QPainter>

namespace vorlanex {

// A one-line label that gives way to its neighbours: as narrow as the layout needs, its text cut
// with an ellipsis where it does not fit (text() stays whole; the tooltip tells it all).
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

}  // namespace vorlanex
