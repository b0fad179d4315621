#pragma once

#include <QString>
#include <QUrl>

class QHBoxLayout;
class QPushButton;
class QToolButton;
class QWidget;

namespace ulvo {

class TruncatingLabel;

// The parts the file and certificate choosers share: the path field, the "Select" and clear
// buttons, their order in the row and which of them shows.
namespace ChooserRow {

// The path shown for a chosen file.
QString pathOf(const QUrl &url);
// The read-only path of `url` in 12-point text, shortened at the head.
TruncatingLabel *makePathField(const QUrl &url);
QPushButton *makeSelectButton();
QToolButton *makeClearButton();
// "Select", the path, the clear button, then space.
void fill(QHBoxLayout *row, QPushButton *select, QWidget *path, QToolButton *clear);
// With a choice the clear button shows instead of "Select".
void showChosen(bool chosen, QPushButton *select, QToolButton *clear);

} // namespace ChooserRow

} // namespace ulvo
