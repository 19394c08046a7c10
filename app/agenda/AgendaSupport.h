#pragma once
// What the agenda, its desktop notes and the position picker share: the hand-over record, the
// picked note position, the data folder's Recursos/ (pictures and sounds, filled from the
// program's own copies when missing), the sounds, the handwriting face and the start with the
// desktop session.

#include "AgendaRecord.h"

#include <QString>
#include <QStringList>

namespace agenda {

// Registers the agenda's pictures, sounds and window design (once).
void ensureResources();

// The record handed between the alarm check, a note and the agenda's editor (copied whole).
[[nodiscard]] AgendaRecord& NotaActual();
// The note position last picked in the position picker during this run, in twips; 0 until then.
[[nodiscard]] qint32& NotaPosX();
[[nodiscard]] qint32& NotaPosY();

// The data folder (the folder of the open database; the current folder without one).
[[nodiscard]] QString dataFolder();
// "<data folder>/Recursos/" with the trailing separator; the agenda's pictures and sounds that
// are missing there are copied in from the program's own.
[[nodiscard]] QString recursos();
// Recursos/<name> as a local file name for the image library.
[[nodiscard]] std::string recurso(const QString& name);

// Sounds play asynchronously from a wave file; a missing file plays nothing. Under tests they
// are recorded instead of played.
class Sounds {
public:
    static void play(const QString& path);
    [[nodiscard]] static const QStringList& played();
    static void clearPlayed();
};

// IsFont: whether a face of that name is installed (case ignored).
[[nodiscard]] bool IsFont(const QString& face);
// The face the agenda writes in: "Helmsley" when the machine has it; else the face of
// Recursos/HELMS.TTF when that file is there, added for this program only; else the free
// handwriting face "Dancing Script" (Debian's fonts-dancingscript); else the default face.
[[nodiscard]] QString handwritingFace();

// The program starting with the desktop session: an XDG autostart entry "torvane.desktop".
[[nodiscard]] QString autostartFile();
void SetStartWithWindows(bool on);
[[nodiscard]] bool IsStartWithWindows();

} // namespace agenda
