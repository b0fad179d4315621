#pragma once

#include <QString>
#include <qnamespace.h>

// One step of typing in a test: a text typed a character at a time, or a key with modifiers.
struct KeyStep
{
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

inline KeyStep typed(const char *text)
{
    return {QString::fromUtf8(text)};
}

inline KeyStep press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QString(), key, modifiers};
}
