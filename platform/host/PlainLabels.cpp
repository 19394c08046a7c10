#include "PlainLabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace host {

void keepPlain(QLabel* label) {
    if (label && label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
}

namespace {

// Every label of the process, as it is polished (before it is first shown or laid out).
class PlainLabels : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            if (auto* label = qobject_cast<QLabel*>(watched)) keepPlain(label);
        return false;
    }
};

void keepEveryLabelPlain() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application) application->installEventFilter(new PlainLabels(application));
}

Q_COREAPP_STARTUP_FUNCTION(keepEveryLabelPlain)

} // namespace

} // namespace host
