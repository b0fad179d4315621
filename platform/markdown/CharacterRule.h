#pragma once

#include "platform/markdown/MarkdownStyles.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ulvo {

enum class CharacterRuleTagType { open, close, metadataOpen, metadataClose, repeating };

struct CharacterRuleTag
{
    QString tag;
    CharacterRuleTagType type;
};

// One inline construct, described by its tags. A bracket rule ("[", "]", "(", ")") has an open
// tag and optional close and metadata tags; a repeating rule ("*", "~") has one tag that both
// opens and closes, and the length of a run of it chooses the style.
struct CharacterRule
{
    CharacterRule(CharacterRuleTag primaryTag, std::vector<CharacterRuleTag> tags,
                  QStringList escapeCharacters, std::map<qint64, CharacterStyle> styles,
                  qint64 minTags, qint64 maxTags, bool metadataLookup, bool definesBoundary,
                  bool shouldCancelRemainingRules, bool balancedTags);

    std::optional<CharacterRuleTag> firstTag(CharacterRuleTagType type) const;
    bool isRepeating() const { return primaryTag.type == CharacterRuleTagType::repeating; }
    QString description() const;

    CharacterRuleTag primaryTag;
    std::vector<CharacterRuleTag> tags;
    QStringList escapeCharacters;
    std::map<qint64, CharacterStyle> styles;
    qint64 minTags;
    qint64 maxTags;
    bool metadataLookup;
    bool definesBoundary;
    bool shouldCancelRemainingRules;
    bool balancedTags;
};

// The eight inline rules in the order they are applied: images and links by reference and
// inline, code spans, strikethrough, then "*" and "_" emphasis. Built once, shared, constant.
const std::vector<CharacterRule> &defaultCharacterRules();

enum class ElementType : std::uint8_t { tag, escape, string, space, newline, metadata };

// One character (grapheme cluster) of the line being tokenised, rewritten rule by rule. The
// character is a view into the line's text, which outlives the elements (one tokenise() call).
// A line has as many elements as characters, so an element stays small: the styles and targets
// that closing groups give it live in one shared allocation. The characters a group covers
// mostly had the same marks before it closed, and share the same marks after.
struct Element
{
    QStringView character;
    ElementType type = ElementType::string;
    bool isComplete = false;
    qint64 boundaryCount = 0;

    // The styles of every group that closed around the character, in closing order, and one
    // target per such group (the empty text for a group without one).
    const std::vector<CharacterStyle> &styles() const;
    const QStringList &metadata() const;
    // Adds one group's styles and target to each element of [first, last) that holds fewer than
    // `limit` targets.
    static void addMark(Element *first, Element *last, const std::vector<CharacterStyle> &styles,
                        const QString &target, qsizetype limit);

private:
    struct Marks
    {
        std::vector<CharacterStyle> styles;
        QStringList metadata;
    };
    std::shared_ptr<const Marks> m_marks;
};

// Code spans set this boundary count so that later repeating rules leave their content alone.
inline constexpr qint64 cancelledBoundaryCount = 1000;

enum class TokenType {
    repeatingTag,
    openTag,
    intermediateTag,
    closeTag,
    string,
    escape,
    replacement
};

// A fresh random (version 4) UUID. Tokens and tag groups get one each, tens of thousands per
// long document; they only tell those apart and need no secrecy, so they come from a generator
// seeded once per thread instead of a system call each, as QUuid::createUuid() makes.
QUuid randomUuid();

// A run of a line's visible text with the styles and link/image targets that cover it.
struct Token
{
    Token(TokenType type, QString inputString);

    QString visibleText() const;

    QString id;
    TokenType type;
    QString inputString;
    QStringList metadataStrings;
    qint64 group = 0;
    std::vector<CharacterStyle> characterStyles;
    qint64 count = 0;
    bool shouldSkip = false;
    qint64 tokenIndex = -1;
    bool isProcessed = false;
    bool isMetadata = false;
    std::vector<Token> children;
};

// Character classes of the tokeniser and scanner. A character belongs to a class when every
// Unicode scalar of it does, so "\r\n" held as one character is a line break.
enum class CharacterClass {
    whitespaces,           // spaces and tabs, no line breaks
    newlines,              // U+000A..U+000D, U+0085, U+2028, U+2029
    whitespacesAndNewlines // either
};
bool containsAllScalars(CharacterClass set, QStringView character);

} // namespace ulvo
