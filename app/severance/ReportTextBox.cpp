/*
 * Carries a text box's font, colours, lock state and text between a property bag and a
 * QPlainTextEdit, and registers a factory for it under its class name. Reading stores font,
 * colours and lock in members and applies them to the widget; writing takes those members back,
 * but the text comes from the widget itself, so edits are kept.
 */
#include "ReportTextBox.h"

#include "host/PropertyBag.h"

namespace app {

ReportTextBox::ReportTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void ReportTextBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    font_ = bag.readFont(QStringLiteral("Font"), font_);
    back_ = bag.readColor(QStringLiteral("BackColor"), back_);
    fore_ = bag.readColor(QStringLiteral("ForeColor"), fore_);
    locked_ = bag.readBool(QStringLiteral("Locked"), false);
    setFont(host::toQFont(font_));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, host::toQColor(back_));
    pal.setColor(QPalette::Text, host::toQColor(fore_));
    setPalette(pal);
    setReadOnly(locked_);
    setPlainText(bag.readString(QStringLiteral("Text")));
}

void ReportTextBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_));
    // The third argument repeats the member's initial value in the header, so the two have to
    // change together.
    bag.write(QStringLiteral("BackColor"), qlonglong(back_), qlonglong(0x80000005u));
    bag.write(QStringLiteral("ForeColor"), qlonglong(fore_), qlonglong(0x80000008u));
    bag.write(QStringLiteral("Locked"), locked_, false);
    bag.write(QStringLiteral("Text"), toPlainText(), QString());
}

void ReportTextBox::registerClass() {
    auto& registry = host::ControlRegistry::instance();
    // The check lets this be called more than once.
    if (!registry.knows(QString::fromLatin1(kClassName)))
        registry.registerClass(QString::fromLatin1(kClassName),
                               [](QWidget* p) { return new ReportTextBox(p); });
}

} // namespace app
