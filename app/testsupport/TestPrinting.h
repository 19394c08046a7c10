#pragma once
// How a test's failure shows the program's values: as the user reads them (texts in quotes, dates
// as dates, places and sizes as their numbers) instead of the bytes of the object ("8-byte object
// <ED-FF FF-FF ...>"). The build puts this header before every test program's own code
// (torvane_test_code() in cmake/TorvaneTargets.cmake), so that every suite prints them alike;
// GoogleTest finds the printer beside the type, in the global namespace. Test programs that do
// not use Qt (the image library's) are left as they are.

#if __has_include(<QString>)
#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << "bytes \"" << bytes.toStdString() << "\" (" << bytes.size() << ')';
}

inline void PrintTo(QChar c, std::ostream* os) {
    *os << '\'' << QString(c).toStdString() << "' (U+"
        << QString::number(c.unicode(), 16).toUpper().toStdString() << ')';
}

inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}

inline void PrintTo(const QTime& t, std::ostream* os) {
    *os << (t.isValid() ? t.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString()
                        : std::string("invalid time"));
}

inline void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid date and time"));
}

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}

inline void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
}

inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
}

inline void PrintTo(const QMargins& m, std::ostream* os) {
    *os << "margins " << m.left() << ", " << m.top() << ", " << m.right() << ", " << m.bottom();
}

inline void PrintTo(const QVariant& v, std::ostream* os) {
    if (!v.isValid()) {
        *os << "no value";
        return;
    }
    *os << v.typeName() << ' ';
    if (v.canConvert<QString>())
        PrintTo(v.toString(), os);
    else
        *os << "(not shown as text)";
}
#endif

#if __has_include(<QColor>)
#include <QColor>

inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << (c.isValid() ? c.name(QColor::HexArgb).toStdString() : std::string("invalid colour"));
}
#endif
