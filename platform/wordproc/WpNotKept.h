#pragma once
// What a reader could not keep of a document written elsewhere, counted by kind: the user is told
// at the open, before anything is saved over the file (which would lose it there too).

#include <QString>
#include <QStringList>

namespace wordproc {

struct WpNotKept {
    int pictures = 0;         // pictures of a kind no reader here can draw
    QStringList pictureKinds; // their kinds ("WMF", "EMF" ...), each once
    int linkedPictures = 0;   // pictures that only name a file outside the document
    int footnotes = 0;        // notes whose text goes to the end of the document
    int comments = 0;
    int insertions = 0;      // tracked insertions: their text stays, as if accepted
    int deletions = 0;       // tracked deletions: their text goes, as if accepted
    int formatChanges = 0;   // tracked changes of format: the text shows its new one, as if accepted
    int damagedPictures = 0; // kept as they came, but their data cannot be read whole
    int fields = 0;          // fields kept as the text of their result
    QStringList fieldKinds;  // their names ("MERGEFIELD", "TOC" ...), each once
    int evenPageBands = 0;   // headers and footers of even pages: every page has the odd pages' own
    int unreadParts = 0;     // elements holding text or pictures that the reader does not read

    void picture(const QString& kind);
    void field(const QString& name);
    [[nodiscard]] bool any() const;
};

// What the user is told at the open; empty when everything was kept.
[[nodiscard]] QString notKeptNotice(const WpNotKept& notKept);

} // namespace wordproc
