#pragma once

#include <QValidator>

namespace ulvo {

// What may be typed into numeric option fields, keystroke by keystroke (install one on a
// QLineEdit with setValidator). An empty field is always accepted.

// Up to `maxChar` decimal digits, nothing else: time-outs, lengths.
class DecimalFormatter : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    int maxChar = 5;

    State validate(QString &input, int &pos) const override;
};

// Up to `maxChar` characters of decimal digits and points, points anywhere and in any number.
class DecimalTextFieldFormatter : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    int maxChar = 5;

    State validate(QString &input, int &pos) const override;
};

// A whole decimal number, optionally signed, between `min` and `max` inclusive. The user may
// type through values on the way to a valid one ("-", or "1" on the way to "12" when the
// minimum is 5); when the edit ends a sign alone is cleared and a number out of range becomes
// the nearer bound.
class MinMaxIntegerFormatter : public QValidator
{
    Q_OBJECT

public:
    MinMaxIntegerFormatter(qint64 min, qint64 max, QObject *parent = nullptr);

    qint64 min() const { return m_min; }
    qint64 max() const { return m_max; }

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    qint64 m_min;
    qint64 m_max;
};

} // namespace ulvo
