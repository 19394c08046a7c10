// The editor's figures: opening the frame with a new document, loading a stored 100-page writing
// one keystroke (edit, layout, repaint) in a 100-page document, a spell check of 100 pages, the
// print preview's first page of 100, court's listings of 1,000 to 5,000 rows opened as web pages, and
// drawings of many text boxes opened and exported.
//
//   build/editor/editor_bench --benchmark_min_time=1x   (QT_QPA_PLATFORM=offscreen)

#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "editor/SpellCheck.h"

#include "../../platform/wordproc/tests/CostlyDocs.h"
#include "data/DataEnvironment.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

QString hundredPages() {
    QString text;
    for (int p = 0; p < 100; ++p)
        for (int i = 0; i < 46; ++i)
            text += QStringLiteral(
                        "Página %1, párrafo %2: el señor juez proveerá de conformidad, será justicia.\r\n")
                        .arg(p + 1)
                        .arg(i + 1);
    return text;
}

struct Firm {
    Firm() {
        (void)env.open(dir.filePath(QStringLiteral("quarnel.db")));
        data::DataEnvironment::setCurrent(&env);
    }
    ~Firm() { data::DataEnvironment::setCurrent(nullptr); }
    QTemporaryDir dir;
    data::DataEnvironment env;
};

void BM_OpenEditorWithNewDocument(benchmark::State& state) {
    Firm firm;
    for (auto _ : state) {
        QPointer<editor::EditorWindow> frame = new editor::EditorWindow;
        frame->show();
        QApplication::processEvents();
        state.PauseTiming();
        frame->close(); // deleted on close
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete frame.data();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditorWithNewDocument)->Unit(benchmark::kMillisecond);

void BM_OpenStoredHundredPageWriting(benchmark::State& state) {
    Firm firm;
    wordproc::WpTextControl source;
    source.setText(hundredPages());
    (void)firm.env.execute(QStringLiteral("insert into Escritos (tipo, detalle) values ('Escritos', ?)"),
                           {editor::widenRtf(source.saveToBytes(wordproc::WpFormatRtf))});
    (void)data::ReopenRecordset(firm.env.rsescrito());
    editor::EditorWindow frame;
    frame.show();
    QApplication::processEvents();
    for (auto _ : state) {
        frame.ActiveForm()->getrecord2();
        QApplication::processEvents();
    }
    state.counters["pages"] = frame.ActiveForm()->WpTextControl1()->pageCount();
    frame.ActiveForm()->DirtyFlag = false;
}
BENCHMARK(BM_OpenStoredHundredPageWriting)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInHundredPages(benchmark::State& state) {
    Firm firm;
    editor::EditorWindow frame;
    frame.resize(1200, 900);
    frame.show();
    auto* text = frame.ActiveForm()->WpTextControl1();
    text->setText(hundredPages());
    text->setSelStart(text->document()->characterCount() / 2);
    text->setFocus();
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(text->viewport(), &press);
        text->viewport()->repaint();
    }
    frame.ActiveForm()->DirtyFlag = false;
}
BENCHMARK(BM_KeystrokeInHundredPages)->Unit(benchmark::kMillisecond);

void BM_SpellCheckHundredPages(benchmark::State& state) {
    wordproc::WpTextControl control;
    control.setText(hundredPages());
    QTemporaryDir dir;
    for (auto _ : state) {
        editor::SpellDictionary dictionary(dir.filePath(QStringLiteral("palabras.dic")));
        editor::frmSpellCheck dialog(&control, dictionary);
        int unknown = 0;
        while (dialog.findNext() && unknown < 100000) {
            ++unknown;
            dialog.ignoreAll();
        }
        benchmark::DoNotOptimize(unknown);
    }
}
BENCHMARK(BM_SpellCheckHundredPages)->Unit(benchmark::kMillisecond);

// The print preview of a 100-page document, from the menu item to its first page drawn.
void BM_PreviewFirstPageOfHundredPages(benchmark::State& state) {
    wordproc::WpTextControl control;
    control.setText(hundredPages());
    control.resize(900, 700);
    (void)control.pageCount();
    for (auto _ : state) {
        editor::DocumentPreview preview;
        preview.resize(700, 900);
        preview.ShowPreview(&control);
        preview.show();
        preview.repaint();
        state.PauseTiming();
        preview.hide();
        state.ResumeTiming();
    }
    state.counters["pages"] = control.pageCount();
}
BENCHMARK(BM_PreviewFirstPageOfHundredPages)->Unit(benchmark::kMillisecond);

// Opens `bytes`, written to a file named `name`, through the editor's "Abrir" to its document
// window, once an iteration, does `then` on it (false: it failed) and closes it unsaved.
void openEachTime(
    benchmark::State& state, const QString& name, const QByteArray& bytes,
    const std::function<bool(editor::EditorWindow&, editor::DocumentWindow*, const QDir&)>& then) {
    Firm firm;
    const QString path = firm.dir.filePath(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("no temporary folder");
        file.write(bytes);
    }
    editor::EditorWindow frame;
    frame.show();
    QApplication::processEvents();
    for (auto _ : state) {
        editor::DocumentWindow* opened = frame.FileOpen(path);
        if (!opened) return state.SkipWithError("the document did not open");
        QApplication::processEvents();
        if (!then(frame, opened, QDir(firm.dir.path())))
            return state.SkipWithError("the step after the open failed");
        state.PauseTiming();
        state.counters["pages"] = opened->WpTextControl1()->pageCount();
        opened->DirtyFlag = false;
        opened->parentWidget()->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// A court's listing saved as a web page (1,000 to 5,000 rows with ids, cells styled inline, a link a
// row), opened through the editor's "Abrir" to its document window with its status bar read.
void BM_OpenCourtListingPage(benchmark::State& state) {
    openEachTime(state, QStringLiteral("Listado.htm"),
                 wptest::courtListing(int(state.range(0)), wptest::CourtRows::Ids),
                 [](editor::EditorWindow& frame, editor::DocumentWindow*, const QDir&) {
                     benchmark::DoNotOptimize(frame.WpStatusBar1()->texts());
                     return true;
                 });
}
BENCHMARK(BM_OpenCourtListingPage)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A page of named links as a court's site writes them (`<a href="ver.php" name="mN">`, 5,000 and
// 20,000 of them), through "Abrir" to its document window and "Exportar" as PDF.
void BM_OpenAndExportNamedLinks(benchmark::State& state) {
    openEachTime(state, QStringLiteral("Causas.htm"), wptest::htmlNamedLinks(int(state.range(0))),
                 [](editor::EditorWindow& frame, editor::DocumentWindow*, const QDir& folder) {
                     return frame.ExportDocument(folder.filePath(QStringLiteral("Causas.pdf")));
                 });
}
BENCHMARK(BM_OpenAndExportNamedLinks)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

// Drawings of many text boxes as a firm receives them, through the editor as the user goes: "Abrir"
// to the document window, "Exportar" as PDF and "Guardar como" RTF. A group of 25,000 and 100,000
// boxes in one drawing (argument: the boxes), and boxes four to a box 7 and 8 deep (argument: the
// depth).
void BM_OpenAndExportTextBoxes(benchmark::State& state) {
    const int n = int(state.range(0));
    openEachTime(state, QStringLiteral("Cuadros.docx"),
                 n > 16 ? wptest::docxTextBoxesInOneDrawing(n) : wptest::docxNestedTextBoxes(4, n),
                 [](editor::EditorWindow& frame, editor::DocumentWindow* opened, const QDir& folder) {
                     return frame.ExportDocument(folder.filePath(QStringLiteral("Cuadros.pdf"))) &&
                            frame.SaveDocument(opened, folder.filePath(QStringLiteral("Cuadros.rtf")));
                 });
}
BENCHMARK(BM_OpenAndExportTextBoxes)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(7)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
