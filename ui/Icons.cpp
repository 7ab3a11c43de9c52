/*
 * These functions build the program's icons, either from the current application style's standard
 * pixmaps or drawn with QPainter. Drawn icons go through drawn(), which paints each one at scales
 * 1 and 2 in logical coordinates, mostly a 16 by 16 space. The public functions map an index or a
 * flag to an icon. Toolbar returns an empty icon for an unknown index, TableKind falls back to the
 * plain table, and FieldKind gives the bar for every index but 0.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace vorlanex::icons {

// Every picture is drawn here or taken from the style's own, so that the program looks the
// same on a bare machine without an icon theme.
namespace {

// The logical edge of every icon except Program.
constexpr int kSize = 16;

// For scale 1 and 2 it makes a transparent pixmap of width*scale by height*scale and scales the
// painter, so draw uses the same logical coordinates for both. With kSize this gives 16x16 and
// 32x32 pixmaps, and QIcon picks among them by the size requested. The painter is ended before
// addPixmap so the pixmap is no longer being painted on.
template <typename Draw>
QIcon drawn(Draw draw, int width = kSize, int height = kSize) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(width * scale, height * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The style is looked up at each call, so the icon comes from the style the application has at
// that moment.
QIcon standard(QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
}

// A small grid: a table, in the colour of its kind; a lens over it for a view.
QIcon grid(QColor header, QColor body, bool lens, bool arrow) {
    return drawn([=](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(body);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(header);
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        p.drawLine(QPointF(6, 5.5), QPointF(6, 13.5));
        p.drawLine(QPointF(10, 5.5), QPointF(10, 13.5));
        p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        if (lens) {
            p.setBrush(QColor(255, 255, 255, 200));
            p.setPen(QPen(QColor(40, 40, 40), 1.5));
            p.drawEllipse(QPointF(10.5, 10.5), 3.2, 3.2);
            p.drawLine(QPointF(12.8, 12.8), QPointF(15, 15));
        }
        if (arrow) {
            p.setPen(QPen(QColor(30, 30, 30), 1.6));
            p.drawLine(QPointF(8, 13), QPointF(14, 7));
            p.drawLine(QPointF(14, 7), QPointF(10.5, 7));
            p.drawLine(QPointF(14, 7), QPointF(14, 10.5));
        }
    });
}

QIcon arrow(bool up) {
    // A seven-point outline closed into a block arrow. The down arrow is the up one mirrored about
    // y = 8: each y becomes 16 - y, so 2 and 14 swap, and 9 becomes 7.
    return drawn([=](QPainter& p) {
        QPainterPath path;
        if (up) {
            path.moveTo(8, 2);
            path.lineTo(14, 9);
            path.lineTo(10, 9);
            path.lineTo(10, 14);
            path.lineTo(6, 14);
            path.lineTo(6, 9);
            path.lineTo(2, 9);
        } else {
            path.moveTo(8, 14);
            path.lineTo(14, 7);
            path.lineTo(10, 7);
            path.lineTo(10, 2);
            path.lineTo(6, 2);
            path.lineTo(6, 7);
            path.lineTo(2, 7);
        }
        path.closeSubpath();
        p.setPen(QPen(QColor(20, 60, 120), 1));
        p.setBrush(QColor(60, 120, 200));
        p.drawPath(path);
    });
}

}  // namespace

// Indexes 0 to 7 have icons, and only index 3 is drawn; any other index gives an empty QIcon.
QIcon Toolbar(int index) {
    switch (index) {
        case 0:
            return standard(QStyle::SP_FileIcon);
        case 1:
            return standard(QStyle::SP_DialogOpenButton);
        case 2:
            return standard(QStyle::SP_DialogSaveButton);
        case 3:  // export: a page with rows going into a database
            return drawn([](QPainter& p) {
                p.setPen(QPen(QColor(30, 90, 30), 1));
                p.setBrush(QColor(90, 170, 90));
                QPainterPath path;
                path.moveTo(2, 6);
                path.lineTo(9, 6);
                path.lineTo(9, 2.5);
                path.lineTo(15, 8);
                path.lineTo(9, 13.5);
                path.lineTo(9, 10);
                path.lineTo(2, 10);
                path.closeSubpath();
                p.drawPath(path);
            });
        case 4:
            return standard(QStyle::SP_MessageBoxQuestion);
        case 5:
            return standard(QStyle::SP_FileDialogContentsView);
        case 6:
            return standard(QStyle::SP_BrowserReload);
        case 7:
            return standard(QStyle::SP_BrowserStop);
        default:
            return {};
    }
}

// Index 1 is blue with a lens, 2 orange, 3 orange with a lens, 4 grey with an arrow. Any other
// index, 0 included, gives the steel-blue plain table.
QIcon TableKind(int index) {
    switch (index) {
        case 1:
            return grid(QColor(120, 160, 220), QColor(235, 242, 255), true, false);
        case 2:
            return grid(QColor(200, 120, 60), QColor(255, 240, 225), false, false);
        case 3:
            return grid(QColor(200, 120, 60), QColor(255, 240, 225), true, false);
        case 4:
            return grid(QColor(150, 150, 150), QColor(245, 245, 245), false, true);
        default:
            return grid(QColor(70, 130, 180), QColor(255, 255, 255), false, false);
    }
}

QIcon FieldKind(int index) {
    // Index 0 is a yellow ring and bar with two teeth below the bar; every other index is a flat
    // pale-blue bar.
    if (index == 0) {
        return drawn([](QPainter& p) {
            p.setPen(QPen(QColor(120, 90, 0), 1.2));
            p.setBrush(QColor(240, 200, 40));
            p.drawEllipse(QPointF(5, 8), 3.5, 3.5);
            p.drawRect(QRectF(8, 7, 7, 2));
            p.drawRect(QRectF(11, 9, 1.5, 2.5));
            p.drawRect(QRectF(13.5, 9, 1.5, 2.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(4.2, 8), 1.1, 1.1);
        });
    }
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(90, 110, 140), 1));
        p.setBrush(QColor(200, 215, 235));
        p.drawRect(QRectF(2.5, 5.5, 11, 5));
    });
}

QIcon Connected(bool open) {
    // Green when open, red when not, outlined in a darker shade of the same colour.
    return drawn([=](QPainter& p) {
        const QColor colour = open ? QColor(0, 128, 0) : QColor(190, 30, 30);
        p.setPen(QPen(colour.darker(130), 1));
        p.setBrush(colour);
        if (open) {
            // A plug in its socket.
            p.drawRect(QRectF(1.5, 6, 6, 4));
            p.drawRect(QRectF(7.5, 4, 4, 8));
            p.drawRect(QRectF(11.5, 5, 3, 1.5));
            p.drawRect(QRectF(11.5, 9.5, 3, 1.5));
        } else {
            // The plug pulled out.
            p.drawRect(QRectF(1, 6, 4, 4));
            p.drawRect(QRectF(5, 4, 3, 8));
            p.drawRect(QRectF(8, 5, 2, 1.5));
            p.drawRect(QRectF(8, 9.5, 2, 1.5));
            p.drawRect(QRectF(12, 4, 3, 8));
        }
    });
}

QIcon CheckTarget() {
    return drawn([](QPainter& p) {
        // Round caps and joins keep the thick tick's ends smooth.
        p.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(2.5, 8.5), QPointF(6, 12), QPointF(13.5, 3.5)});
    });
}

QIcon Finding(bool problem) {
    // true gives a red disc with a white cross; false an amber triangle with a white bar and dot.
    return drawn([problem](QPainter& p) {
        const QColor colour = problem ? QColor(200, 30, 30) : QColor(230, 150, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (problem) {
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        } else {
            p.drawPolygon(QPolygonF{QPointF(8, 1), QPointF(15, 14.5), QPointF(1, 14.5)});
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
            p.drawPoint(QPointF(8, 12.3));
        }
    });
}

QIcon MoveUp() {
    return arrow(true);
}

QIcon MoveDown() {
    return arrow(false);
}

QIcon Program() {
    // The logical size is 64, so drawn renders 64x64 and 128x128 pixmaps. The extra scale(4, 4)
    // lets the drums and arrow use 16-unit coordinates like the other icons: the drum at x = 0.5,
    // 5 wide, spans 2 to 22 pixels at scale 1.
    return drawn(
        [](QPainter& p) {
            p.scale(4, 4);
            // Two database drums with an arrow from one to the other.
            const auto drum = [&](qreal x, QColor colour) {
                p.setPen(QPen(colour.darker(150), 0.5));
                p.setBrush(colour);
                p.drawRect(QRectF(x, 4, 5, 7));
                p.drawEllipse(QRectF(x, 9.5, 5, 2.5));
                p.setBrush(colour.lighter(130));
                p.drawEllipse(QRectF(x, 2.7, 5, 2.5));
            };
            drum(0.5, QColor(70, 130, 180));
            drum(10.5, QColor(60, 150, 90));
            p.setPen(QPen(QColor(200, 110, 20), 1.2));
            // The shaft runs between the two drums, and the two short lines make the head at its
            // right end.
            p.drawLine(QPointF(6, 8), QPointF(10, 8));
            p.drawLine(QPointF(10, 8), QPointF(8.5, 6.5));
            p.drawLine(QPointF(10, 8), QPointF(8.5, 9.5));
        },
        64, 64);
}

}  // namespace vorlanex::icons
