#pragma once
// A short box of several lines (a debt's or a payment's detail) reached with Tab or Shift+Tab shows
// what it holds selected, as a one-line box does: what the user types next takes its place instead
// of running on after it. A box of long notes keeps the caret where it was.

class QPlainTextEdit;

namespace app {

void selectWholeOnTab(QPlainTextEdit* box);

} // namespace app
