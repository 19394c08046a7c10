// Pictures of the agenda for looking at: the window, a note on each half of the screen, a note
// with its hover sidebar, and the position picker.
//
//   agenda_gallery <output folder>   (run under xvfb-run for real window shapes)

#include "agenda/AgendaSupport.h"
#include "agenda/AgendaWindow.h"
#include "agenda/DesktopNote.h"
#include "agenda/DesktopWidget.h"
#include "agenda/NotePositionPicker.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace app {
void registerAgenda();
}

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: agenda_gallery <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    app::registerAgenda();
    const QDateTime now = QDateTime::currentDateTime();

    agenda::AgendaWindow agenda;
    agenda.show();
    auto place = [&](const QString& text, int x, int size) {
        agenda::NotaPosX() = x;
        agenda::NotaPosY() = 1500;
        agenda::TaskInput t;
        t.fecha = now.date();
        t.hora = now.time().addSecs(-120);
        t.nota = text;
        t.tipo = QStringLiteral("Civil");
        t.size = size;
        t.x = x;
        t.y = 1500;
        t.backColor = x > 0 ? (200 | 230 << 8 | 255 << 16) : agenda::kDefaultNoteColor;
        (void)agenda.store().add(t);
    };
    agenda.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))
        ->setPlainText(QStringLiteral("Preparar la audiencia"));
    // Typed on three lines, the last one wider than the note.
    place(QStringLiteral("Apelación:\nexpediente 1234/2024\npresentar el escrito antes del viernes a las 13"),
          0, 400);
    const int right = QGuiApplication::primaryScreen()->geometry().width() * 15 - 6000;
    place(QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: Llamar al perito"), right, 300);
    agenda.LoadTaskList();
    QTest::qWait(200);
    agenda.grab().save(QDir(out).filePath(QStringLiteral("agenda.png")));
    // The configuration and print panels.
    if (auto* f = agenda.findChild<QWidget*>(QStringLiteral("xpFrame1"))) f->show(), f->raise();
    agenda.grab().save(QDir(out).filePath(QStringLiteral("agenda-config.png")));
    if (auto* f = agenda.findChild<QWidget*>(QStringLiteral("xpFrame1"))) f->hide();
    if (auto* f = agenda.findChild<QWidget*>(QStringLiteral("xpFrame2"))) f->show(), f->raise();
    agenda.grab().save(QDir(out).filePath(QStringLiteral("agenda-print.png")));
    if (auto* f = agenda.findChild<QWidget*>(QStringLiteral("xpFrame2"))) f->hide();
    agenda.CheckDueTasks();
    QTest::qWait(300);
    const QList<agenda::DesktopNote*> notes = agenda.notes();
    for (int i = 0; i < notes.size(); ++i)
        notes[i]->grab().save(
            QDir(out).filePath(QStringLiteral("note-%1.png").arg(i == 0 ? "left" : "right")));
    if (!notes.isEmpty()) {
        // The pointer over the note: the sidebar with its buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), notes[0]->mapToGlobal(QPointF(50, 50)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(notes[0], &move);
        QTest::qWait(100);
        notes[0]->grab().save(QDir(out).filePath(QStringLiteral("note-hover.png")));
    }
    auto* picker = new agenda::NotePositionPicker(&agenda);
    picker->show();
    QTest::qWait(200);
    picker->grab().save(QDir(out).filePath(QStringLiteral("picker.png")));
    // The whole screen, when there is one to grab (under Xvfb).
    if (QScreen* s = QGuiApplication::primaryScreen())
        s->grabWindow(0).save(QDir(out).filePath(QStringLiteral("screen.png")));
    for (auto* n : agenda.notes())
        delete n;
    agenda.close();
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
