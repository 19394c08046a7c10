/*
 * Turns the tally of what a reader could not keep into the Spanish notice shown to the user.
 * Pictures and fields are counted through methods that also gather names, while the other kinds
 * are bare counters. The notice gets one line for each kind of loss with a count above zero, with
 * a heading before and a warning about saving after. Damaged pictures are kept, so they have a
 * paragraph of their own outside that list. When no counter was raised the notice is empty.
 */
#include "wordproc/WpNotKept.h"

namespace wordproc {

// The count rises at each call but a kind is listed once, compared in capitals: "wmf" and then
// "WMF" give two pictures and one kind. An empty kind is listed as "desconocido".
void WpNotKept::picture(const QString& kind) {
    ++pictures;
    const QString named = kind.isEmpty() ? QStringLiteral("desconocido") : kind.toUpper();
    if (!pictureKinds.contains(named)) pictureKinds.append(named);
}

// The count has no limit but the names do: 40 characters each and 12 in the list, so 15 different
// fields give a count of 15 and 12 names. Case is kept, unlike in picture(), so "Toc" and "TOC"
// are two names.
void WpNotKept::field(const QString& name) {
    ++fields;
    const QString named = name.isEmpty() ? QStringLiteral("sin nombre") : name.left(40);
    if (!fieldKinds.contains(named) && fieldKinds.size() < 12) fieldKinds.append(named);
}

// The name lists need no test, as they fill only together with their counters. A new counter has
// to be added here as well, or a document with that loss alone would give an empty notice.
bool WpNotKept::any() const {
    return pictures || linkedPictures || footnotes || comments || insertions || deletions || formatChanges ||
           damagedPictures || fields || evenPageBands || unreadParts;
}

namespace {

// The words come as UTF-8 because of their accents. Only 1 takes the singular: 1 gives "1 imagen",
// 3 gives "3 imágenes".
QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

} // namespace

QString notKeptNotice(const WpNotKept& n) {
    if (!n.any()) return {};
    // Kept as they came, and so saved again as they came: told apart from what is not kept.
    QString damaged;
    // The number is filled into the plural text only; the singular one spells it out and has no
    // place for it.
    if (n.damagedPictures)
        damaged =
            (n.damagedPictures == 1
                 ? QStringLiteral("Una imagen del documento está dañada: sus datos no se pueden leer "
                                  "enteros, y se ve en blanco o incompleta. Al imprimir o exportar el "
                                  "documento se pregunta antes si seguir sin ella.")
                 : QStringLiteral("%1 imágenes del documento están dañadas: sus datos no se pueden leer "
                                  "enteros, y se ven en blanco o incompletas. Al imprimir o exportar el "
                                  "documento se pregunta antes si seguir sin ellas.")
                       .arg(n.damagedPictures));
    QStringList lines;
    // The last argument is the verb's plural ending: "no se conserva" for one picture, "no se
    // conservan" for more.
    if (n.pictures)
        lines << counted(n.pictures, "imagen", "imágenes") +
                     QStringLiteral(" en un formato que el editor no puede mostrar (%1): no se conserva%2")
                         .arg(n.pictureKinds.join(QStringLiteral(", ")),
                              n.pictures == 1 ? QString() : QStringLiteral("n"));
    if (n.linkedPictures)
        lines << counted(n.linkedPictures, "imagen enlazada", "imágenes enlazadas") +
                     QStringLiteral(" a un archivo de afuera del documento: no se conserva%1")
                         .arg(n.linkedPictures == 1 ? QString() : QStringLiteral("n"));
    if (n.comments)
        lines << counted(n.comments, "comentario", "comentarios") +
                     QStringLiteral(": no se conserva%1")
                         .arg(n.comments == 1 ? QString() : QStringLiteral("n"));
    // The three kinds of tracked change share a line that opens with their sum: 2 insertions and 1
    // deletion read "3 cambios marcados (2 inserciones y 1 eliminación)".
    if (n.insertions || n.deletions || n.formatChanges) {
        const int changes = n.insertions + n.deletions + n.formatChanges;
        QStringList kinds;
        if (n.insertions) kinds << counted(n.insertions, "inserción", "inserciones");
        if (n.deletions) kinds << counted(n.deletions, "eliminación", "eliminaciones");
        if (n.formatChanges) kinds << counted(n.formatChanges, "cambio de formato", "cambios de formato");
        // At least one kind is in the list here, so there is a last one to take; it is joined with
        // "y", the others with commas.
        const QString last = kinds.takeLast();
        const QString which =
            kinds.isEmpty() ? last : kinds.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
        lines << counted(changes, "cambio marcado", "cambios marcados") +
                     QStringLiteral(" (%1): se muestra%2 aceptado%3, sin marcas")
                         .arg(which, changes == 1 ? QString() : QStringLiteral("n"),
                              changes == 1 ? QString() : QStringLiteral("s"));
    }
    // Both arguments go in with one call, so a "%2" inside a field's name is left as text and does
    // not swallow the verb's ending.
    if (n.fields)
        lines << counted(n.fields, "campo", "campos") +
                     QStringLiteral(" (%1): se conserva%2 solo su texto, sin el campo")
                         .arg(n.fieldKinds.join(QStringLiteral(", ")),
                              n.fields == 1 ? QString() : QStringLiteral("n"));
    if (n.footnotes)
        lines << counted(n.footnotes, "nota", "notas") +
                     QStringLiteral(": su texto pasa al final del documento, con su número");
    if (n.evenPageBands)
        lines << counted(n.evenPageBands, "encabezado o pie de página propio de las páginas pares",
                         "encabezados o pies de página propios de las páginas pares") +
                     (n.evenPageBands == 1
                          ? QStringLiteral(": las páginas pares llevan el de las impares y no se conserva")
                          : QStringLiteral(
                                ": las páginas pares llevan los de las impares y no se conservan"));
    if (n.unreadParts)
        lines << counted(n.unreadParts, "parte del documento con texto o imágenes",
                         "partes del documento con texto o imágenes") +
                     QStringLiteral(" que el editor no sabe leer: no se conserva%1")
                         .arg(n.unreadParts == 1 ? QString() : QStringLiteral("n"));
    // Only damaged pictures were counted: nothing is lost by saving, so the warning below is left
    // out.
    if (lines.isEmpty()) return damaged;
    QString notice =
        QStringLiteral("El documento tiene partes que el editor no conserva tal como vinieron:\n");
    for (const QString& line : lines)
        notice += QStringLiteral("- ") + line + QStringLiteral(".\n");
    notice += QStringLiteral("Si guarda el documento sobre el mismo archivo, lo que no se conserva se pierde "
                             "también en el archivo.");
    if (!damaged.isEmpty()) notice += QStringLiteral("\n\n") + damaged;
    return notice;
}

} // namespace wordproc
