/*
 * Supplies the data and helpers for matching inline Markdown marks: the rule table, tokens and
 * their visible text, elements that carry styles and metadata, and tests for blank characters.
 * defaultCharacterRules() builds its table once through the CharacterRule constructor and hands
 * out the same vector afterwards. A Token constructed from a type and a string takes a fresh id
 * from randomUuid(), whose generator is kept per thread. Elements point to shared, constant Marks,
 * so addMark() swaps in a new object instead of editing one that neighbours may share.
 */
#include "platform/markdown/CharacterRule.h"

#include <QChar>
#include <QRandomGenerator>
#include <QStringView>

#include <algorithm>
#include <random>

namespace ulvo {

// The limits are put in order, so passing 3 and 1 gives a range of 1 to 3. Inside the initialisers
// the names mean the parameters, so both limits are computed from the values passed in.
CharacterRule::CharacterRule(CharacterRuleTag primaryTag, std::vector<CharacterRuleTag> tags,
                             QStringList escapeCharacters, std::map<qint64, CharacterStyle> styles,
                             qint64 minTags, qint64 maxTags, bool metadataLookup,
                             bool definesBoundary, bool shouldCancelRemainingRules,
                             bool balancedTags)
    : primaryTag(std::move(primaryTag)), tags(std::move(tags)),
      escapeCharacters(std::move(escapeCharacters)), styles(std::move(styles)),
      minTags(std::min(minTags, maxTags)), maxTags(std::max(minTags, maxTags)),
      metadataLookup(metadataLookup), definesBoundary(definesBoundary),
      shouldCancelRemainingRules(shouldCancelRemainingRules), balancedTags(balancedTags)
{}

// Searches the extra tags and not primaryTag: asking a bracket rule for its open tag finds
// nothing, as does any query on a rule with an empty tag list.
std::optional<CharacterRuleTag> CharacterRule::firstTag(CharacterRuleTagType type) const
{
    for (const CharacterRuleTag &tag : tags) {
        if (tag.type == type)
            return tag;
    }
    return std::nullopt;
}

QString CharacterRule::description() const
{
    QStringList entries;
    for (const auto &[count, style] : styles)
        entries << QStringLiteral("%1: %2").arg(count).arg(toString(style));
    return QStringLiteral("Character Rule with Open tag: ") + primaryTag.tag +
           QStringLiteral(" and current styles : [") + entries.join(QStringLiteral(", ")) +
           QStringLiteral("] ");
}

const std::vector<CharacterRule> &defaultCharacterRules()
{
    using T = CharacterRuleTagType;
    using S = CharacterStyle;
    // A function-local static is initialised once, thread-safely, on first use.
    static const std::vector<CharacterRule> rules = [] {
        const QStringList escape{QStringLiteral("\\")};
        auto tag = [](const char *text, T type) {
            return CharacterRuleTag{QLatin1String(text), type};
        };
        // Both bracket forms share one shape and differ in the metadata delimiters: "[" and "]" go
        // with a lookup by reference, "(" and ")" with an inline target.
        auto bracket = [&](const char *open, const char *metaOpen, const char *metaClose, S style,
                           bool lookup) {
            return CharacterRule(tag(open, T::open),
                                 {tag("]", T::close), tag(metaOpen, T::metadataOpen),
                                  tag(metaClose, T::metadataClose)},
                                 escape, {{1, style}}, 1, 1, lookup, true, false, false);
        };
        // The map key is the number of repeated tags: one "*" is italic and two are bold. For "~"
        // both limits are 2, so a single tilde has no style. The code rule is the one that cancels
        // the remaining rules and asks for balanced tags.
        return std::vector<CharacterRule>{
            bracket("![", "[", "]", S::image, true),
            bracket("![", "(", ")", S::image, false),
            bracket("[", "[", "]", S::link, true),
            bracket("[", "(", ")", S::link, false),
            CharacterRule(tag("`", T::repeating), {}, escape, {{1, S::code}}, 1, 1, false, false,
                          true, true),
            CharacterRule(tag("~", T::repeating), {}, escape, {{2, S::strikethrough}}, 2, 2, false,
                          false, false, false),
            CharacterRule(tag("*", T::repeating), {}, escape, {{1, S::italic}, {2, S::bold}}, 1, 2,
                          false, false, false, false),
            CharacterRule(tag("_", T::repeating), {}, escape, {{1, S::italic}, {2, S::bold}}, 1, 2,
                          false, false, false, false),
        };
    }();
    return rules;
}

// Without marks this returns a shared empty list, so the reference is valid either way. With marks
// it points into them, and a later addMark() may replace them, so do not hold it across that call.
const std::vector<CharacterStyle> &Element::styles() const
{
    static const std::vector<CharacterStyle> none;
    return m_marks ? m_marks->styles : none;
}

const QStringList &Element::metadata() const
{
    static const QStringList none;
    return m_marks ? m_marks->metadata : none;
}

// Covers first up to but not including last. Neighbours that shared one Marks object share one new
// object afterwards: for marks A, A, B, B two objects are made, not four.
void Element::addMark(Element *first, Element *last, const std::vector<CharacterStyle> &styles,
                      const QString &target, qsizetype limit)
{
    // The marks the last element had before, kept alive so that their address cannot come back
    // for marks made here, and what they became.
    std::shared_ptr<const Marks> before;
    std::shared_ptr<const Marks> after;
    for (Element *element = first; element != last; ++element) {
        // The limit counts metadata entries, one per earlier mark. An element that has reached it
        // keeps its marks and gets neither the styles nor the target.
        if (element->metadata().size() >= limit)
            continue;
        // The test on after covers the first element without marks, where before is null too and
        // the comparison alone would find no difference.
        if (!after || element->m_marks != before) {
            before = element->m_marks;
            auto made = before ? std::make_shared<Marks>(*before) : std::make_shared<Marks>();
            made->styles.insert(made->styles.end(), styles.begin(), styles.end());
            made->metadata.append(target);
            after = std::move(made);
        }
        element->m_marks = after;
    }
}

QUuid randomUuid()
{
    // Seeded once per thread from four 32-bit system values, so later ids need no system call and
    // threads share no generator state.
    thread_local std::mt19937_64 generator = [] {
        QRandomGenerator &system = *QRandomGenerator::system();
        std::seed_seq seed{system.generate(), system.generate(), system.generate(),
                           system.generate()};
        return std::mt19937_64(seed);
    }();
    // Six of the 128 bits are overwritten below: a third group of 0xABCD becomes 0x4BCD, and a
    // variant byte of 0xFF becomes 0xBF.
    const quint64 high = generator();
    const quint64 low = generator();
    // Version 4 in the top bits of the third group, the RFC 4122 variant in the fourth.
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000),
                 uchar(((low >> 56) & 0x3f) | 0x80), uchar(low >> 48), uchar(low >> 40),
                 uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

Token::Token(TokenType type, QString inputString)
    : id(randomUuid().toString(QUuid::WithoutBraces)), type(type),
      inputString(std::move(inputString))
{}

QString Token::visibleText() const
{
    switch (type) {
    case TokenType::repeatingTag:
        // The count is how many tag characters are still shown: "***" with count 1 gives "*". The
        // guard matters because QString::left returns the whole string for a negative length.
        return count < 1 ? QString() : inputString.left(count);
    // A replacement stays visible even when it is marked processed or metadata, unlike the kinds
    // below.
    case TokenType::replacement:
        return inputString;
    default:
        return isProcessed || isMetadata ? QString() : inputString;
    }
}

namespace {
// Covers line feed, vertical tab, form feed, carriage return, next line, and the line and
// paragraph separators. None of them passes isWhitespaceScalar, so the two sets do not overlap.
bool isNewlineScalar(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isWhitespaceScalar(char32_t c)
{
    // The space is the only ASCII space separator; the category table is asked for the rest.
    if (c < 0x80)
        return c == '\t' || c == ' ';
    return c == '\t' || QChar::category(c) == QChar::Separator_Space;
}
} // namespace

// One character may hold several scalars and all must belong to the set: "\r\n" passes for
// newlines, while a space plus "\n" passes only for the combined set. Empty input is false, not
// trivially true.
bool containsAllScalars(CharacterClass set, QStringView character)
{
    if (character.isEmpty())
        return false;
    for (qsizetype i = 0; i < character.size();) {
        // A surrogate pair is joined into one scalar and advances by two. A lone surrogate is
        // tested by itself and belongs to none of the sets.
        char32_t c = character[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < character.size() &&
            character[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(character[i], character[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        switch (set) {
        case CharacterClass::whitespaces:
            if (!isWhitespaceScalar(c))
                return false;
            break;
        case CharacterClass::newlines:
            if (!isNewlineScalar(c))
                return false;
            break;
        case CharacterClass::whitespacesAndNewlines:
            if (!isWhitespaceScalar(c) && !isNewlineScalar(c))
                return false;
            break;
        }
    }
    return true;
}

} // namespace ulvo
