/*
 * Builds the widgets of a one-line chooser, arranges them and switches between its two states. The
 * functions keep no state: a caller makes the parts, passes them to fill() and calls showChosen()
 * whenever a choice is made or cleared.
 */
#include "panels/ChooserRow.h"

#include "panels/Labels.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedImages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace ulvo::ChooserRow {

QString pathOf(const QUrl &url)
{
    // toLocalFile() gives an empty string for a URL without the file scheme, so the bare path
    // stands in: a URL made from plain "/tmp/a.pem" still shows "/tmp/a.pem".
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

TruncatingLabel *makePathField(const QUrl &url)
{
    auto *field = new TruncatingLabel(Qt::ElideLeft);
    field->setObjectName(QStringLiteral("fileSelectField"));
    field->setFont(Fonts::systemFont(12));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setFullText(pathOf(url));
    return field;
}

QPushButton *makeSelectButton()
{
    // Made without a parent; once fill() has added it, it belongs to the widget that the row lays
    // out.
    auto *button = new QPushButton(QStringLiteral("Select"));
    button->setObjectName(QStringLiteral("selectButton"));
    return button;
}

QToolButton *makeClearButton()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("clearButton"));
    button->setIcon(
        QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("xmark_circle_fill")))));
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setToolTip(QStringLiteral("Clear"));
    return button;
}

void fill(QHBoxLayout *row, QPushButton *select, QWidget *path, QToolButton *clear)
{
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(select);
    row->addWidget(path, 1);
    row->addWidget(clear);
    row->addStretch(0);
}

void showChosen(bool chosen, QPushButton *select, QToolButton *clear)
{
    select->setHidden(chosen);
    clear->setHidden(!chosen);
}

} // namespace ulvo::ChooserRow
