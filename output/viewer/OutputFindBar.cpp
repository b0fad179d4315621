/*
 * Turns typing, Return and button clicks into search requests and shows the outcome beside the
 * field. Each request leaves through findRequested with the field's current text, and the receiver
 * reports back through setFound. Both ways of closing, Done and Escape, hide the bar before closed
 * is emitted, so a receiver already finds it hidden.
 */
#include "output/viewer/OutputFindBar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace ulvo {

OutputFindBar::OutputFindBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("outputFindBar"));
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);

    auto *previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("findPrevious"));
    previous->setArrowType(Qt::LeftArrow);
    previous->setToolTip(tr("Previous"));
    auto *next = new QToolButton(this);
    next->setObjectName(QStringLiteral("findNext"));
    next->setArrowType(Qt::RightArrow);
    next->setToolTip(tr("Next"));
    auto *done = new QToolButton(this);
    done->setObjectName(QStringLiteral("findDone"));
    done->setText(tr("Done"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);
    setFixedHeight(32);

    // Emptying the field, also with its clear button, comes through here too, so a request can
    // carry an empty text.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { emit findRequested(text, {}, true); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // returnPressed carries no modifiers, so Shift is read from the application's keyboard
        // state.
        const bool backward = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        emit findRequested(
            text(), backward ? QTextDocument::FindBackward : QTextDocument::FindFlags(), false);
    });
    connect(next, &QToolButton::clicked, this, [this] { emit findRequested(text(), {}, false); });
    connect(previous, &QToolButton::clicked, this,
            [this] { emit findRequested(text(), QTextDocument::FindBackward, false); });
    connect(done, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
}

QString OutputFindBar::text() const
{
    return m_field->text();
}

void OutputFindBar::open()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    // Selecting leaves the text unchanged, so opening the bar requests no search by itself.
    m_field->selectAll();
}

void OutputFindBar::setFound(bool found)
{
    // An empty field shows no message even when `found` is false.
    m_status->setText(found || text().isEmpty() ? QString() : tr("Not found"));
}

void OutputFindBar::keyPressEvent(QKeyEvent *event)
{
    // The field leaves Escape unhandled, so the key reaches the bar while the user is typing.
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit closed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ulvo
