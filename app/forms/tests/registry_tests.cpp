// Every window or command name that the program's windows ask the module registry for is
// registered in the shipped program, so no button, menu, toolbar key or shortcut can reach the
// registry's "Este módulo todavía no está disponible" message.
//
// The names are read from the program's sources, not from a walk through the windows, so a button
// that no walk presses is not missed. Every call that asks the registry (run, open, window,
// hasWindow, hasCommand) is found; its name is a literal, or a parameter of a small helper whose
// callers pass literals (the document window's runDialog), or a field of a table of names (the
// case folder's listing menus, the ledgers' payments windows). A call whose name this test cannot
// follow fails the test: then it must be taught how that name is made, never skipped.

#include "forms/Modules.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Source {
    QString path; // relative to the source tree
    QString text; // comments blanked out, line breaks kept
};

struct Asked {
    QString name;
    QString where;
};

// Comments become blanks (line breaks stay, so offsets still give lines); string and character
// literals are kept as they are.
QString withoutComments(const QString& in) {
    QString out = in;
    const int n = int(in.size());
    for (int i = 0; i < n;) {
        const QChar c = in[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A raw string literal R"x(...)x" is not used by the sources this reads.
            const QChar quote = c;
            ++i;
            while (i < n && in[i] != quote)
                i += in[i] == QLatin1Char('\\') ? 2 : 1;
            ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && in[i + 1] == QLatin1Char('/')) {
            while (i < n && in[i] != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && in[i + 1] == QLatin1Char('*')) {
            while (i < n && !(in[i] == QLatin1Char('*') && i + 1 < n && in[i + 1] == QLatin1Char('/'))) {
                if (in[i] != QLatin1Char('\n')) out[i] = QLatin1Char(' ');
                ++i;
            }
            if (i < n) out[i++] = QLatin1Char(' ');
            if (i < n) out[i++] = QLatin1Char(' ');
        } else {
            ++i;
        }
    }
    return out;
}

// The program's own sources: tests, walkthroughs, galleries, benchmarks, fuzzers and build trees
// are not part of the shipped program.
QList<Source> programSources() {
    const QDir root(QStringLiteral(TORVANE_SOURCE_DIR));
    const QSet<QString> skipped{QStringLiteral("tests"),     QStringLiteral("walkthrough"),
                                QStringLiteral("gallery"),   QStringLiteral("bench"),
                                QStringLiteral("fuzz"),      QStringLiteral("testsupport"),
                                QStringLiteral("tools"),     QStringLiteral("cmake"),
                                QStringLiteral("resources"), QStringLiteral("scripts")};
    QList<Source> sources;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        const QStringList parts = relative.split(QLatin1Char('/'));
        bool skip =
            parts.first().startsWith(QLatin1String("build")) || parts.first().startsWith(QLatin1Char('.'));
        for (const QString& part : parts.mid(0, parts.size() - 1))
            skip = skip || skipped.contains(part);
        if (skip) continue;
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        sources.append({relative, withoutComments(QString::fromUtf8(f.readAll()))});
    }
    return sources;
}

int lineAt(const QString& text, qsizetype offset) {
    return int(text.left(offset).count(QLatin1Char('\n'))) + 1;
}

// The arguments of the call whose opening parenthesis is at `open`, split at the commas of its
// own level; nullopt when the call does not close.
std::optional<QStringList> callArguments(const QString& text, qsizetype open) {
    QStringList args;
    QString current;
    int depth = 0;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype start = i;
            ++i;
            while (i < text.size() && text[i] != c)
                i += text[i] == QLatin1Char('\\') ? 2 : 1;
            current += text.mid(start, i - start + 1);
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) ++depth;
        if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (depth == 0) {
                if (!current.trimmed().isEmpty() || !args.isEmpty()) args << current.trimmed();
                return args;
            }
            --depth;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return std::nullopt;
}

// The elements of a braced list starting at the brace at `open`, split at its own level.
std::optional<QStringList> bracedElements(const QString& text, qsizetype open) {
    QString shifted = text;
    shifted[open] = QLatin1Char('(');
    // The list closes with a brace: the argument splitter counts braces and parentheses alike.
    return callArguments(shifted, open);
}

// A string literal, bare or in one of Qt's string wrappers.
std::optional<QString> literal(const QString& expression) {
    static const QRegularExpression re(QStringLiteral(
        R"re(^(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8|QString)\s*\(\s*)?"((?:[^"\\]|\\.)*)"\s*\)?$)re"));
    const auto m = re.match(expression.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

// The expression inside one of Qt's conversions, or the expression itself.
QString unwrapped(const QString& expression) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8|QString)\s*\((.*)\)$)"));
    const auto m = re.match(expression.trimmed());
    return m.hasMatch() ? m.captured(1).trimmed() : expression.trimmed();
}

class NameCollector {
public:
    explicit NameCollector(QList<Source> sources) : sources_(std::move(sources)) {}

    // Every name asked at the registry's calls; the calls whose name cannot be followed go to
    // `unresolved`.
    void collect() {
        static const QRegularExpression call(
            QStringLiteral(R"(\bModules::(run|open|window|hasWindow|hasCommand)\s*\()"));
        for (const Source& s : sources_) {
            if (s.path == QLatin1String("app/forms/Modules.cpp") ||
                s.path == QLatin1String("app/forms/Modules.h"))
                continue;
            auto it = call.globalMatch(s.text);
            while (it.hasNext()) {
                const auto m = it.next();
                const qsizetype open = m.capturedEnd() - 1;
                const QString where = QStringLiteral("%1:%2").arg(s.path).arg(lineAt(s.text, open));
                ++sites;
                const auto args = callArguments(s.text, open);
                if (!args || args->isEmpty()) {
                    unresolved << where;
                    continue;
                }
                resolve(args->first(), s, open, where, 0);
            }
        }
    }

    QList<Asked> asked;
    QStringList unresolved;
    int sites = 0;
    int throughHelpers = 0;
    int throughTables = 0;

private:
    void resolve(const QString& expression, const Source& s, qsizetype at, const QString& where, int depth) {
        if (const auto name = literal(expression)) {
            asked.append({*name, where});
            return;
        }
        const QString inner = unwrapped(expression);
        static const QRegularExpression identifier(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
        static const QRegularExpression member(QStringLiteral(R"(^[A-Za-z_]\w*(?:\.|->)([A-Za-z_]\w*)$)"));
        if (identifier.match(inner).hasMatch() && depth < 3 && throughHelper(inner, s, at, where, depth))
            return;
        if (const auto m = member.match(inner); m.hasMatch() && throughTable(m.captured(1), where)) return;
        unresolved << QStringLiteral("%1 (%2)").arg(where, expression);
    }

    // The name is a parameter of the function around the call: every caller's argument in its
    // place is asked for.
    bool throughHelper(const QString& parameter, const Source& s, qsizetype at, const QString& where,
                       int depth) {
        static const QRegularExpression definition(
            QStringLiteral(R"(^[A-Za-z_][\w:<>,*& ]*?\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?\{)"),
            QRegularExpression::MultilineOption);
        qsizetype functionAt = -1;
        QRegularExpressionMatch found;
        auto defs = definition.globalMatch(s.text);
        while (defs.hasNext()) {
            const auto m = defs.next();
            if (m.capturedStart() > at) break;
            functionAt = m.capturedStart();
            found = m;
        }
        if (functionAt < 0) return false;
        const QString function = found.captured(1);
        const QStringList parameters = found.captured(2).split(QLatin1Char(','));
        int index = -1;
        for (int i = 0; i < parameters.size(); ++i) {
            const QStringList words = parameters[i].trimmed().split(
                QRegularExpression(QStringLiteral(R"([\s&*]+)")), Qt::SkipEmptyParts);
            if (!words.isEmpty() && words.last() == parameter) index = i;
        }
        if (index < 0) return false;
        const QRegularExpression callOf(QStringLiteral(R"((?<![\w:])%1\s*\()").arg(function));
        static const QRegularExpression declaration(
            QStringLiteral(R"(^(?:const\s+)?[\w:<>]+(?:\s+|\s*[&*]\s*)[A-Za-z_]\w*$)"));
        int callers = 0;
        for (const Source& other : sources_) {
            auto calls = callOf.globalMatch(other.text);
            while (calls.hasNext()) {
                const auto c = calls.next();
                const qsizetype open = c.capturedEnd() - 1;
                const auto args = callArguments(other.text, open);
                if (!args || args->size() <= index) continue;
                const QString arg = args->at(index);
                if (declaration.match(arg).hasMatch() && !literal(arg)) continue; // its own declaration
                ++callers;
                resolve(arg, other, open,
                        QStringLiteral("%1:%2 through %3")
                            .arg(other.path)
                            .arg(lineAt(other.text, open))
                            .arg(where),
                        depth + 1);
            }
        }
        if (callers > 0) ++throughHelpers;
        return callers > 0;
    }

    // The name is a text field of a table: the field's place among the members of its structure
    // gives the value in every initialised row of that structure.
    bool throughTable(const QString& field, const QString& where) {
        static const QRegularExpression structure(QStringLiteral(R"(\bstruct\s+([A-Za-z_]\w*)\s*\{)"));
        // The structures of the calling file first: another file's structure may have a member of
        // the same name.
        const QString file = where.section(QLatin1Char(':'), 0, 0);
        QList<const Source*> order;
        for (const Source& s : sources_)
            if (s.path == file)
                order.prepend(&s);
            else
                order.append(&s);
        for (const Source* s : order) {
            auto it = structure.globalMatch(s->text);
            while (it.hasNext()) {
                const auto m = it.next();
                const int index = int(memberNames(s->text, m.capturedEnd() - 1).indexOf(field));
                if (index < 0) continue;
                const QStringList values = fieldValues(m.captured(1), field, index);
                QStringList names;
                for (const QString& v : values)
                    if (const auto name = literal(v)) names << *name;
                // Every row of the table names its window or command in writing.
                if (values.isEmpty() || names.size() != values.size()) continue;
                for (const QString& name : names)
                    asked.append(
                        {name, QStringLiteral("%1 (field %2 of %3)").arg(where, field, m.captured(1))});
                ++throughTables;
                return true;
            }
        }
        return false;
    }

    // The data members of the structure whose body opens at `open`, in order.
    static QStringList memberNames(const QString& text, qsizetype open) {
        QStringList names;
        QString current;
        int depth = 0;
        for (qsizetype i = open + 1; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('{') || c == QLatin1Char('(')) ++depth;
            if (c == QLatin1Char('}') || c == QLatin1Char(')')) {
                if (depth == 0) break;
                --depth;
                // The end of an inline member function's body: no data member.
                if (depth == 0 && c == QLatin1Char('}') && current.contains(QLatin1Char('(')))
                    current.clear();
            }
            if (c == QLatin1Char(';') && depth == 0) {
                QString declaration = current.trimmed();
                if (!declaration.contains(QLatin1Char('(')) && !declaration.isEmpty()) {
                    declaration = declaration.section(QLatin1Char('='), 0, 0).trimmed();
                    static const QRegularExpression last(
                        QStringLiteral(R"(([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?$)"));
                    names << last.match(declaration).captured(1);
                }
                current.clear();
                continue;
            }
            if (depth == 0) current += c;
        }
        return names;
    }

    // The field at `index` (or named by a designator) in every initialised object or array of
    // the structure.
    QStringList fieldValues(const QString& structure, const QString& field, int index) const {
        const QRegularExpression object(
            QStringLiteral(R"(\b%1\s+[A-Za-z_]\w*\s*(\[\s*\w*\s*\])?\s*=?\s*\{)").arg(structure));
        QStringList values;
        for (const Source& s : sources_) {
            auto it = object.globalMatch(s.text);
            while (it.hasNext()) {
                const auto m = it.next();
                const auto elements = bracedElements(s.text, m.capturedEnd() - 1);
                if (!elements) continue;
                QList<QString> rows;
                if (m.captured(1).isEmpty()) {
                    rows << QString(); // one object: its own list
                } else {
                    for (const QString& e : *elements)
                        rows << e;
                }
                for (const QString& row : rows) {
                    QStringList fields;
                    if (row.isNull()) {
                        fields = *elements;
                    } else {
                        const QString braced = row.trimmed();
                        if (!braced.startsWith(QLatin1Char('{'))) continue;
                        const auto inner = bracedElements(braced, 0);
                        if (!inner) continue;
                        fields = *inner;
                    }
                    QString value;
                    for (const QString& f : fields)
                        if (f.startsWith(QLatin1Char('.') + field))
                            value = f.section(QLatin1Char('='), 1).trimmed();
                    if (value.isEmpty() && index < fields.size() &&
                        !fields.first().startsWith(QLatin1Char('.')))
                        value = fields.at(index);
                    if (!value.isEmpty()) values << value;
                }
            }
        }
        return values;
    }

    QList<Source> sources_;
};

} // namespace

namespace app {
void registerModules();
}

TEST(ModuleRegistry, EveryNameAWindowAsksForIsRegistered) {
    NameCollector names(programSources());
    names.collect();
    // The reading found the program: its windows ask at dozens of places, the document window's
    // menus through their helper, the listing menus and payment windows through their tables.
    EXPECT_GE(names.sites, 30);
    EXPECT_GE(names.throughHelpers, 1);
    EXPECT_GE(names.throughTables, 2);
    EXPECT_TRUE(names.unresolved.isEmpty()) << "names this test cannot follow:\n"
                                            << qPrintable(names.unresolved.join(QLatin1Char('\n')));

    app::Modules::clear();
    app::registerModules();
    QStringList missing;
    QSet<QString> distinct;
    for (const Asked& a : names.asked) {
        distinct.insert(a.name);
        if (!app::Modules::hasWindow(a.name) && !app::Modules::hasCommand(a.name))
            missing << QStringLiteral("%1 (asked at %2)").arg(a.name, a.where);
    }
    EXPECT_GE(distinct.size(), 40);
    EXPECT_TRUE(missing.isEmpty()) << "asked for but not registered:\n"
                                   << qPrintable(missing.join(QLatin1Char('\n')));
    app::Modules::clear();
}

// The reader itself: a helper's callers and a table's rows are followed, and a name made some
// other way is reported, not passed over.
TEST(ModuleRegistry, TheSourceReaderFollowsHelpersAndTablesAndReportsTheRest) {
    const QList<Source> sources{
        {QStringLiteral("a.cpp"),
         withoutComments(QStringLiteral(
             "void W::runDialog(const QString& command) {\n"
             "    (void)app::Modules::run(command, {}, this); // Modules::run(\"commented\")\n"
             "}\n"
             "void W::build() { runDialog(QStringLiteral(\"uno\")); runDialog(QStringLiteral(\"dos\")); }\n"
             "struct Row {\n  const char* caption;\n  std::array<std::pair<const char*, int>, 2> pairs;\n"
             "  const char* menu;\n  int dy;\n};\n"
             "const Row kRows[] = {{\"A\", {{{\"x\", 1}, {\"y\", 2}}}, \"tres\", 1}, {\"B\", {}, \"cuatro\", "
             "2}};\n"
             "void W::list(const Row& k) { (void)Modules::run(QString::fromLatin1(k.menu), {}, this); }\n"
             "void W::open() { (void)Modules::open(QLatin1String(\"Form5\"), this); }\n"
             "void W::other() { (void)Modules::window(nameOf(3), this); }\n"))}};
    NameCollector names(sources);
    names.collect();
    QStringList got;
    for (const Asked& a : names.asked)
        got << a.name;
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Form5"), QStringLiteral("cuatro"), QStringLiteral("dos"),
                                QStringLiteral("tres"), QStringLiteral("uno")}));
    ASSERT_EQ(names.unresolved.size(), 1);
    EXPECT_TRUE(names.unresolved.first().startsWith(QStringLiteral("a.cpp:14")))
        << qPrintable(names.unresolved.first());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
