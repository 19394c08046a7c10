#pragma once
// Text that holds markup, as another program may store it in a court's name, a claim's holder or a
// recent document's path: it names a picture in a folder watched for opens, so that a test sees
// whether anything took the text for markup (drawing it reads the picture). And what a test checks
// of each box and label that shows it: plain text, the characters as they are.

#include "host/tests/FolderOpens.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace markupbait {

class Bait {
public:
    Bait() : watch_((makePicture(), dir_.path())) { (void)watch_.opened(); }

    [[nodiscard]] bool ready() const { return watch_.watching() && QFileInfo::exists(picture()); }
    [[nodiscard]] QString picture() const { return dir_.filePath(QStringLiteral("foto.png")); }
    // A value holding a picture, bold type, an entity and a link.
    [[nodiscard]] QString text() const {
        return QStringLiteral("Juzgado <img src=\"%1\"> <b>Civil 1</b> &amp; <a href=\"x\">Nº 2</a>")
            .arg(picture());
    }
    // Whether something read the picture since the last call: the text was drawn as markup.
    [[nodiscard]] bool pictureRead() {
        for (const QString& opened : watch_.opened())
            if (opened.endsWith(QStringLiteral("foto.png"))) return true;
        return false;
    }

private:
    void makePicture() { EXPECT_TRUE(QImage(64, 64, QImage::Format_RGB32).save(picture())); }

    QTemporaryDir dir_;
    folderopens::OpenWatch watch_;
};

// Every label of `widget` (and the widget itself) that shows a part of `text`: plain text, holding
// `text` as it is.
inline void expectShownAsText(const QWidget* widget, const QString& text) {
    bool found = false;
    QList<const QLabel*> labels = widget->findChildren<const QLabel*>();
    labels << qobject_cast<const QLabel*>(widget);
    for (const QLabel* label : labels) {
        if (!label || !label->text().contains(QStringLiteral("Civil 1"))) continue;
        found = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << label->metaObject()->className() << " " << label->objectName().toStdString()
            << " guesses whether what it holds is markup";
        EXPECT_TRUE(label->text().contains(text)) << label->text().toStdString();
    }
    EXPECT_TRUE(found) << "no label holds the text";
}

// Looks at every modal box that comes up while it stands (its labels, as above) and answers it with
// Escape, from the event loop.
class BoxLooker {
public:
    explicit BoxLooker(const QString& text) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, text] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("looked").toBool()) return;
            modal->setProperty("looked", true);
            ++looked_;
            expectShownAsText(modal, text);
            QTimer::singleShot(0, modal, [modal] { QTest::keyClick(modal, Qt::Key_Escape); });
        });
        timer_.start();
    }
    [[nodiscard]] int looked() const { return looked_; }

private:
    QTimer timer_;
    int looked_ = 0;
};

} // namespace markupbait
