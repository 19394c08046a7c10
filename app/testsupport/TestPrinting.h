#pragma once
// How a test's failure shows the program's texts: as the user reads them, in quotes, instead of
// the bytes of the object. The build puts this header before every test program's own code
// (torvane_test_code() in cmake/TorvaneTargets.cmake), so that every suite prints them alike;
// GoogleTest finds the printer beside the type, in the global namespace. Test programs that do
// not use Qt (the image library's) are left as they are.

#if __has_include(<QString>)
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
#endif
