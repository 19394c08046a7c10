#pragma once
// The client register's work that is more than a few lines, kept apart from the client window so
// that it can be tested without it: the searches' patterns, what depends on a client or a case and
// their deletion in one transaction, the client-number check, the department of a court, the
// client's documents folder, and the texts handed to other windows.

#include "data/DataEnvironment.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace app::clients {

// "like" pattern of a prefix search: the text upper-cased, its own '%', '_' and '!' kept as plain
// characters (escape character '!'), then '%'.
[[nodiscard]] QString prefixPattern(const QString& typed);

// The searches of the client register, with their parameters.
struct Query {
    QString sql;
    QVariantList params;
};
[[nodiscard]] Query surnameSearch(const QString& surname); // leergrid3, leergrid8
// The ids of the surname search's clients, in the same order.
[[nodiscard]] Query surnameSearchIds(const QString& surname);
[[nodiscard]] Query surnameAndNameSearch(const QString& surname, const QString& name); // leergrid4, leergrid9
[[nodiscard]] Query numberSearch(const QString& number);                               // the client number
[[nodiscard]] Query clientById(qint64 id);
[[nodiscard]] Query casesOfClient(const QString& clientId); // by court, then start date
[[nodiscard]] Query relationsOfCase(qint64 caseId);         // by surname, then first name
[[nodiscard]] Query writingsOfClient(const QString& clientId);
// Writings created (byModification false) or last changed within the period, both days included,
// of every client, earliest created first.
[[nodiscard]] Query writingsInPeriod(const QDate& first, const QDate& last, bool byModification);
// The three client lists: 0 every client, 1 in legal assistance, 2 the others; by client number.
[[nodiscard]] Query clientList(int which);

// What goes with a client when it is deleted.
struct ClientDependants {
    int cases = 0;
    int notices = 0; // cédulas, mandamientos and oficios of its cases or of the client
    int ledgerRows = 0;
    int partialPayments = 0;
    int debtors = 0;
    int debtorLedgerRows = 0;
    int relations = 0; // relations of its cases, and its relations to other cases
    [[nodiscard]] int total() const {
        return cases + notices + ledgerRows + partialPayments + debtors + debtorLedgerRows + relations;
    }
    // One line per kind present, such as "2 expedientes"; empty when nothing depends on the client.
    [[nodiscard]] QStringList describe() const;
    // Whether more of some kind depends on the client than `told` says.
    [[nodiscard]] bool moreThan(const ClientDependants& told) const;
};

[[nodiscard]] data::DbResult countClientDependants(data::DataEnvironment& env, qint64 clientId,
                                                   ClientDependants* out);

// The notices that go with a case file when it is deleted.
struct CaseDependants {
    int cedulas = 0;
    int mandamientos = 0;
    int oficios = 0;
    [[nodiscard]] int total() const { return cedulas + mandamientos + oficios; }
    // One line per kind present, such as "2 cédulas"; empty when the case has no notices.
    [[nodiscard]] QStringList describe() const;
    [[nodiscard]] bool moreThan(const CaseDependants& told) const;
};

[[nodiscard]] data::DbResult countCaseDependants(data::DataEnvironment& env, qint64 caseId,
                                                 CaseDependants* out);
// Deletes every row that depends on the client (not its own row); run it inside a transaction. The
// client's writings are stored legal documents: they stay, reachable through the period search.
[[nodiscard]] data::DbResult deleteClientDependants(data::DataEnvironment& env, qint64 clientId);

// What a typed document number stands for, read by the program's one reader of numbers
// (host::readNumber): digit groups apart by points, commas, dashes or spaces, the document's kind
// before it ("DNI 30.111.222", "CUIT: 20-30111222-3"), a point at the end, are the one number its
// digits make, without leading zeros; the kind, when written, is kept apart. A document that is not
// a number (a passport's letters) is kept as typed. What stays ambiguous ("30111222/1") or holds no
// digit is refused: `problem` says why.
struct DocumentReading {
    QString number;  // what is stored as the document number and the client number
    QString kind;    // "DNI", "CUIT" … when the typing named it; else empty
    QString problem; // the refusal, with an example the box takes; empty when read
};
[[nodiscard]] DocumentReading readDocument(const QString& typed);
// readDocument(typed).number; the typed text itself when it was refused.
[[nodiscard]] QString clientNumberOf(const QString& typed);

// The most characters a stored document number holds: an eleven-digit CUIT and a passport's
// letters fit with room to spare; longer typing is no document and is refused, never cut.
inline constexpr int kDocumentNumberLength = 15;
// The refusal of a typed document number whose reading is longer than that; empty when it fits.
[[nodiscard]] QString documentTooLong(const QString& typed);

// Whether another client than `exceptId` (0: any client) already has this client number, also
// where an older file stored it with its digit groups apart (spaces, points, commas, dashes) or with
// leading zeros.
[[nodiscard]] data::DbResult clientNumberTaken(data::DataEnvironment& env, const QString& number,
                                               qint64 exceptId, bool* taken);

// "<data folder>/Documentos/<client id>"; the data folder is the database's folder.
[[nodiscard]] QString clientDocumentsFolder(const QString& dataFolder, qint64 clientId);
// Makes the folder and its parent when missing; the Spanish reason when that fails.
[[nodiscard]] std::optional<QString> ensureFolder(const QString& path);

// "Cliente: " + APELLNOM + ", Autos:" + descripcion + ", Tarea: " (a missing value adds nothing).
[[nodiscard]] QString taskPrefix(const QVariant& apellnom, const QVariant& descripcion);

// A stored writing's document (one character per Windows-1252 byte) back as its bytes.
[[nodiscard]] QByteArray storedDocumentBytes(const QString& stored);

} // namespace app::clients
