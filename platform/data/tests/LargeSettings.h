#pragma once
// A settings file as another program leaves it when it keeps the editor's recent list without
// bound: the firm's administrator, then `entries` recent documents (100,000 of them come to some
// megabytes, more than the program reads of a settings file).

#include <QByteArray>

inline QByteArray settingsWithManyRecent(int entries) {
    QByteArray text = "[administracion]\nadministrador=Dra. N\xc3\xba\xc3\xb1"
                      "ez\n\n[recientes]\n";
    for (int i = 1; i <= entries; ++i)
        text += "archivo" + QByteArray::number(i) + "=\"/home/estudio/escrito " + QByteArray::number(i) +
                ".txm\"\n";
    return text;
}
