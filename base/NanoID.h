#pragma once

#include <QString>

#include <initializer_list>

namespace ulvo {

// Character sets a NanoID draws from; several can be combined and keep their order.
enum class NanoIDAlphabet { urlSafe, uppercasedLatinLetters, lowercasedLatinLetters, numbers };

namespace NanoIDHelper {
// The characters of the given alphabets, concatenated in the order given (duplicates kept).
QString parse(std::initializer_list<NanoIDAlphabet> alphabets);
// One character of `text`, drawn uniformly from the system's random source. `text` is not empty.
QChar randomCharacter(const QString &text);
} // namespace NanoIDHelper

// Draws random texts of a fixed size over a fixed alphabet.
class NanoID
{
public:
    NanoID(std::initializer_list<NanoIDAlphabet> alphabets, int size);

    QString generate() const;

    int size() const { return m_size; }
    const QString &alphabet() const { return m_alphabet; }

private:
    int m_size;
    QString m_alphabet;
};

// A new identifier for a node or configuration: six characters from a-z and 0-9 that a user can
// read and type, redrawn while they contain a blocked fragment, with a letter put in front when
// they would start with a digit (so they can head a template path).
QString generateShortId();

} // namespace ulvo
