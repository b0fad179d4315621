/*
 * Builds short random identifiers by drawing characters one at a time from a string that joins the
 * chosen alphabets. generateShortId uses a NanoID for the six-character draw, rejects whole draws
 * that hold a blocked fragment, and only then deals with a leading digit.
 */
#include "base/NanoID.h"

#include <QRandomGenerator>

#include <array>

namespace ulvo {

namespace {

QString alphabetCharacters(NanoIDAlphabet alphabet)
{
    switch (alphabet) {
    case NanoIDAlphabet::urlSafe:
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890~_");
    case NanoIDAlphabet::uppercasedLatinLetters:
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case NanoIDAlphabet::lowercasedLatinLetters:
        return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    case NanoIDAlphabet::numbers:
        return QStringLiteral("1234567890");
    }
    return {};
}

// Fragments no identifier may contain: identifiers are shown to users and end up in their
// variable paths.
constexpr std::array<const char *, 5> blockedFragments{"nig", "cun", "fuc", "ard", "hitl"};

bool containsBlockedFragment(const QString &id)
{
    for (const char *fragment : blockedFragments) {
        if (id.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

} // namespace

// A character present in two alphabets is drawn twice as often: urlSafe with numbers gives 74
// characters, in which each digit stands twice.
QString NanoIDHelper::parse(std::initializer_list<NanoIDAlphabet> alphabets)
{
    QString characters;
    for (NanoIDAlphabet alphabet : alphabets)
        characters += alphabetCharacters(alphabet);
    return characters;
}

QChar NanoIDHelper::randomCharacter(const QString &text)
{
    // bounded excludes its limit, so the index runs from 0 to size - 1.
    const auto index = QRandomGenerator::system()->bounded(static_cast<quint32>(text.size()));
    return text.at(static_cast<qsizetype>(index));
}

NanoID::NanoID(std::initializer_list<NanoIDAlphabet> alphabets, int size)
    : m_size(size), m_alphabet(NanoIDHelper::parse(alphabets))
{}

QString NanoID::generate() const
{
    QString text;
    text.reserve(m_size);
    for (int i = 0; i < m_size; ++i)
        text += NanoIDHelper::randomCharacter(m_alphabet);
    return text;
}

QString generateShortId()
{
    const NanoID nanoId({NanoIDAlphabet::lowercasedLatinLetters, NanoIDAlphabet::numbers}, 6);
    QString id = nanoId.generate();
    while (containsBlockedFragment(id))
        id = nanoId.generate();
    // "4kx9ab" becomes, say, "q4kx9ab", seven characters. The fragments need no second check: they
    // hold letters only, and the new letter is followed by a digit.
    if (id.at(0).isDigit())
        id.prepend(NanoIDHelper::randomCharacter(
            NanoIDHelper::parse({NanoIDAlphabet::lowercasedLatinLetters})));
    return id;
}

} // namespace ulvo
