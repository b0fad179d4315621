/*
 * Applies one character rule to the elements of a text: finds the rule's tags, pairs them and puts
 * styles on what they enclose. applyRule first rules out texts without the tag, then scan walks
 * the elements by m_pointer in one of two ways, for bracket tags or for repeated characters. Both
 * claim tags through matchTag, keep open ones in m_tagGroups and finish a pair in completeGroup.
 * Claimed elements change type in place, and tags of groups still open at the end become text
 * again. The elements are moved out with the result, so a scanner serves for one applyRule call.
 */
#include "platform/markdown/MarkdownScanner.h"

#include <algorithm>

namespace ulvo {

namespace {
// Ranges include both ends, so {4, 5} has length 2.
qint64 length(MarkdownScanner::Range range)
{
    return range.second - range.first + 1;
}

// Whether a character (grapheme cluster) is exactly `c`; asked for every character by every
// rule, so it compares no strings.
bool isCharacter(QStringView character, QChar c)
{
    return character.size() == 1 && character.front() == c;
}

// These two overloads let diagnostic pass strings and IDs alike to QString::arg. Strings go
// through by reference, and the non-template overload is picked for a QUuid.
template <typename Text> const Text &asText(const Text &text)
{
    return text;
}
QString asText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}
} // namespace

MarkdownScanner::MarkdownScanner(std::vector<Element> elements, const CharacterRule &rule,
                                 QHash<QString, QString> metadata, ScannerDiagnostics diagnostics)
    : m_elements(std::move(elements)), m_rule(rule), m_metadata(std::move(metadata)),
      m_enableLog(diagnostics.enableLog), m_performanceLog(diagnostics.performanceLog)
{
    // The log is optional, so its pointer is tested wherever it is used.
    if (m_performanceLog)
        m_performanceLog->start();
}

// Arguments are evaluated before the test of m_enableLog. Callers therefore check the flag
// themselves when an argument is costly to build, such as joined text or a rule's description.
template <typename... Args>
void MarkdownScanner::diagnostic(const char *format, const Args &...args) const
{
    if (!m_enableLog)
        return;
    // One multi-argument arg() call, so a "%1" inside a character is never substituted again.
    if constexpr (sizeof...(args) == 0)
        qCInfo(lcMarkdownScanner).noquote() << QString::fromLatin1(format);
    else
        qCInfo(lcMarkdownScanner).noquote() << QString::fromLatin1(format).arg(asText(args)...);
}

std::vector<Element> MarkdownScanner::applyRule()
{
    // Most lines hold no tag of most rules: without the tag's first character among the
    // ordinary characters, their text cannot contain the tag, and no text needs to be joined.
    if (m_rule.primaryTag.tag.isEmpty())
        return std::move(m_elements);
    const QChar first = m_rule.primaryTag.tag.front();
    // Elements that are no longer ordinary characters do not count, since matchTag would refuse
    // them anyway.
    const bool mayContain =
        std::any_of(m_elements.begin(), m_elements.end(), [&](const Element &e) {
            return e.type == ElementType::string && isCharacter(e.character, first);
        });
    if (!mayContain)
        return std::move(m_elements);
    // A one-character tag was just found among them.
    if (m_rule.primaryTag.tag.size() == 1)
        return scan();
    // Leaving out the other elements can bring characters together that are not neighbours, so
    // this test may let through a text without a real tag. It cannot miss one, and matchTag checks
    // the actual positions later.
    QString plain;
    plain.reserve(qsizetype(m_elements.size()));
    for (const Element &element : m_elements) {
        if (element.type == ElementType::string)
            plain += element.character;
    }
    if (!plain.contains(m_rule.primaryTag.tag))
        return std::move(m_elements);
    return scan();
}

// Runs the scan that suits the rule and then cleans up, so no group outlives it. applyRule has
// already found that the tag may occur.
std::vector<Element> MarkdownScanner::scan()
{
    if (m_performanceLog && m_performanceLog->isEnabled())
        m_performanceLog->mark(QStringLiteral("Beginning ") + m_rule.primaryTag.tag);
    if (m_enableLog)
        diagnostic("RULE: %1", m_rule.description());
    if (m_rule.isRepeating())
        scanRepeatingRuns();
    else
        scanBracketTags();

    // Every group still open is given back at once; one at a time from the front would move
    // the rest of the list each time.
    for (const TagGroup &group : m_tagGroups) {
        for (const Range &range : group.tagRanges)
            releaseRange(range);
    }
    m_tagGroups.clear();
    m_isMetadataOpen = false;
    return std::move(m_elements);
}

// Tries to claim the tag at m_pointer. On success its elements become tags and the pointer stands
// after them; otherwise the pointer stays where it was, and the caller has to move on. A caller
// that rejects a claimed tag has to release its range.
std::optional<MarkdownScanner::Range>
MarkdownScanner::matchTag(const std::optional<CharacterRuleTag> &tag)
{
    const qint64 size = qint64(m_elements.size());
    if (!tag || tag->tag.isEmpty() || m_pointer >= size)
        return std::nullopt;
    if (!isCharacter(m_elements[m_pointer].character, tag->tag.front()))
        return std::nullopt;
    // Comes after the comparison of the first character because it changes the element before the
    // pointer: an escape character is used up only in front of something that may be a tag.
    if (consumeEscape())
        return std::nullopt;

    const qint64 n = tag->tag.size();
    if (n == 1) {
        Element &element = m_elements[m_pointer];
        // An element that already has another role, such as a tag or an escape, cannot be claimed
        // again.
        if (element.type != ElementType::string)
            return std::nullopt;
        element.type = ElementType::tag;
        const Range range{m_pointer, m_pointer};
        ++m_pointer;
        return range;
    }
    if (size - m_pointer < n)
        return std::nullopt;
    QString text;
    for (qint64 i = m_pointer; i < m_pointer + n; ++i) {
        // All characters of a longer tag have to be free. None is changed until the whole tag has
        // matched.
        if (m_elements[i].type != ElementType::string)
            return std::nullopt;
        text += m_elements[i].character;
    }
    if (text != tag->tag)
        return std::nullopt;
    for (qint64 i = m_pointer; i < m_pointer + n; ++i)
        m_elements[i].type = ElementType::tag;
    // A tag of two characters at index 3 gives the range {3, 4} and leaves the pointer at 5.
    const Range range{m_pointer, m_pointer + n - 1};
    m_pointer += n;
    return range;
}

// Tells whether the element before the pointer escapes the one at it, and marks it as an escape if
// so. The first element has nothing before it and cannot be escaped.
bool MarkdownScanner::consumeEscape()
{
    if (m_pointer == 0)
        return false;
    Element &before = m_elements[m_pointer - 1];
    if (!m_rule.escapeCharacters.contains(before.character))
        return false;
    before.type = ElementType::escape;
    return true;
}

// The pointer refers into m_tagGroups and is good only until a group is added or removed. The
// scans therefore remember a group by its ID.
MarkdownScanner::TagGroup *MarkdownScanner::findGroup(const QUuid &id)
{
    auto it = std::find_if(m_tagGroups.begin(), m_tagGroups.end(),
                           [&](const TagGroup &group) { return group.groupID == id; });
    return it == m_tagGroups.end() ? nullptr : &*it;
}

// Adds the group at the end, which makes the last entry the innermost open one. The reference is
// subject to the same limit as findGroup's pointer.
MarkdownScanner::TagGroup &MarkdownScanner::newGroup(Range range, RepeatingTagType type,
                                                     qint64 count)
{
    m_tagGroups.push_back(TagGroup{randomUuid(), {range}, type, count});
    return m_tagGroups.back();
}

// Turns claimed tags back into ordinary characters, which can then be matched again.
void MarkdownScanner::releaseRange(Range range)
{
    for (qint64 i = range.first; i <= range.second; ++i)
        m_elements[i].type = ElementType::string;
}

// Gives up one group and returns its tags to text. The metadata flag is cleared even when the
// group is already gone.
void MarkdownScanner::releaseGroup(const QUuid &id)
{
    auto it = std::find_if(m_tagGroups.begin(), m_tagGroups.end(),
                           [&](const TagGroup &group) { return group.groupID == id; });
    if (it != m_tagGroups.end()) {
        for (const Range &range : it->tagRanges)
            releaseRange(range);
        m_tagGroups.erase(it);
    }
    m_isMetadataOpen = false;
}

// Adds up tags, not groups: a run of three counts as 3 towards the nesting limit.
qint64 MarkdownScanner::openTagCount() const
{
    qint64 total = 0;
    for (const TagGroup &group : m_tagGroups)
        total += group.count;
    return total;
}

bool MarkdownScanner::isWhitespace(qint64 index) const
{
    return containsAllScalars(CharacterClass::whitespacesAndNewlines, m_elements[index].character);
}

// Both ends are included; a first index beyond the last gives an empty string.
QString MarkdownScanner::joined(qint64 first, qint64 last) const
{
    QString text;
    for (qint64 i = first; i <= last; ++i)
        text += m_elements[i].character;
    return text;
}

// Handles tags that open and close with different characters, with or without metadata after them.
// Taking [ ] ( ) as the tags, "[a](b)" opens a group at "[", adds "]" to the innermost group,
// needs "(" directly after it and completes at ")". The metadata close tag is tested first,
// because the same character may also serve as another tag.
void MarkdownScanner::scanBracketTags()
{
    const auto closeTag = m_rule.firstTag(CharacterRuleTagType::close);
    const auto metadataOpenTag = m_rule.firstTag(CharacterRuleTagType::metadataOpen);
    const auto metadataCloseTag = m_rule.firstTag(CharacterRuleTagType::metadataClose);
    const qint64 size = qint64(m_elements.size());
    QUuid currentID;

    while (m_pointer < size) {
        diagnostic("CHARACTER: %1", m_elements[m_pointer].character);

        if (const auto range = matchTag(metadataCloseTag)) {
            if (!m_isMetadataOpen) {
                // A "]" that closes no metadata may still open or close the group itself.
                releaseRange(*range);
                // matchTag has moved past the tag, so stepping back lets the tests below see the
                // same characters again.
                m_pointer -= metadataCloseTag->tag.size();
            } else {
                TagGroup *group = findGroup(currentID);
                if (!group) {
                    releaseRange(*range);
                    m_isMetadataOpen = false;
                    continue;
                }
                group->tagRanges.push_back(*range);
                diagnostic("Closing metadata tag found. Closing tag with ID %1", currentID);
                completeGroup(currentID);
                m_isMetadataOpen = false;
                continue;
            }
        }

        if (const auto range = matchTag(m_rule.primaryTag)) {
            // An open tag inside metadata ends the group that was waiting for its close. In
            // "[a](b[c](d)" the first group becomes text and "[c](d)" is still completed.
            if (m_isMetadataOpen)
                releaseGroup(currentID);
            if (openTagCount() + 1 > maximumNesting) {
                diagnostic("Nesting too deep, the open tag stays text");
                // The pointer is already past the tag, so the scan goes on behind it while the tag
                // stays text.
                releaseRange(*range);
                continue;
            }
            currentID = newGroup(*range, RepeatingTagType::open, 1).groupID;
            diagnostic("New open tag found. Starting new Group with ID %1", currentID);
            continue;
        }

        if (const auto range = matchTag(closeTag)) {
            if (m_tagGroups.empty()) {
                diagnostic("No open tags exist, resetting this close tag");
                releaseRange(*range);
                continue;
            }
            // A close tag belongs to the group opened last, so in "[a [b](c)" it pairs with the
            // second "[".
            m_tagGroups.back().tagRanges.push_back(*range);
            currentID = m_tagGroups.back().groupID;
            diagnostic("New close tag found. Appending to group with ID %1", currentID);
            if (!metadataOpenTag) {
                diagnostic("No metadata tags exist, closing valid tag with ID %1", currentID);
                completeGroup(currentID);
            } else if (m_pointer >= size) {
                // The group stays incomplete and is given back when the scan ends.
            } else if (const auto metadataRange = matchTag(metadataOpenTag)) {
                m_tagGroups.back().tagRanges.push_back(*metadataRange);
                m_isMetadataOpen = true;
            } else {
                diagnostic("No metadata tag found, resetting group with ID %1", currentID);
                // Metadata has to follow without a gap: in "[a] (b)" the space makes the brackets
                // text again.
                releaseGroup(currentID);
            }
            continue;
        }

        if (const auto range = matchTag(metadataOpenTag)) {
            diagnostic("Multiple open metadata tags found!");
            // A metadata open tag that does not directly follow a close tag is plain text, and the
            // current group is given up with it.
            releaseRange(*range);
            releaseGroup(currentID);
            m_isMetadataOpen = false;
            continue;
        }

        ++m_pointer;
    }
}

// Handles tags made of a repeated character. A whole run is taken at once, and the whitespace
// around it tells whether it can open, close or do either. In "a *b* c" the first "*" has a space
// before it and opens; the second has a space after it and closes.
void MarkdownScanner::scanRepeatingRuns()
{
    const qint64 size = qint64(m_elements.size());
    QUuid currentID;

    while (m_pointer < size) {
        diagnostic("CHARACTER: %1", m_elements[m_pointer].character);

        const auto first = matchTag(m_rule.primaryTag);
        if (!first) {
            ++m_pointer;
            continue;
        }
        // An earlier pair that cancels the remaining rules has put this mark on its contents, so a
        // tag found there stays text.
        if (m_elements[first->first].boundaryCount == cancelledBoundaryCount) {
            releaseRange(*first);
            continue;
        }
        // The start of the text counts as whitespace, so a run there can open but not close.
        const bool textBefore = first->first > 0 && !isWhitespace(first->first - 1);

        Range run = *first;
        qint64 count = 1;
        // Takes as many tags as follow directly; "***" with a one-character tag gives a count of
        // 3. The call that fails leaves the pointer just behind the run.
        while (const auto next = matchTag(m_rule.primaryTag)) {
            run.second = next->second;
            ++count;
        }

        if (m_rule.minTags >= 2 && length(run) < m_rule.minTags) {
            releaseRange(run);
            qCInfo(lcMarkdownScanner) << "Tag does not meet minimum length";
            continue;
        }

        RepeatingTagType type;
        // The end of the text counts as whitespace. The size is tested first, since isWhitespace
        // needs a valid index.
        if (m_pointer >= size || isWhitespace(m_pointer)) {
            if (!textBefore) {
                diagnostic("Tag has whitespace on both sides");
                releaseRange(run);
                continue;
            }
            type = RepeatingTagType::close;
        } else {
            type = textBefore ? RepeatingTagType::either : RepeatingTagType::open;
        }

        // Opens a group for the run, or returns the run to text when its tags would exceed the
        // nesting limit. In that case currentID keeps its old value.
        auto startGroup = [&] {
            if (openTagCount() + count > maximumNesting) {
                diagnostic("Nesting too deep, the run stays text");
                releaseRange(run);
                return;
            }
            currentID = newGroup(run, type, count).groupID;
            if (m_enableLog)
                diagnostic("New open tag found with characters %1. Starting new Group with ID %2",
                           joined(run.first, run.second), currentID);
        };

        TagGroup *group = findGroup(currentID);
        if (!group) {
            // With no current group the run begins one whatever its type. If nothing closes it,
            // scan turns it back into text.
            startGroup();
        } else if (type == RepeatingTagType::either) {
            // A run with text on both sides closes a group of the same count and otherwise opens a
            // nested one. In "**a*b*c**" the first single "*" differs from 2 and opens, the second
            // equals 1 and closes, and the enclosing group becomes current again for the final
            // "**".
            if (group->count == count) {
                group->tagRanges.push_back(run);
                completeGroup(currentID);
                if (!m_tagGroups.empty())
                    currentID = m_tagGroups.back().groupID;
            } else {
                startGroup();
            }
        } else if (!group->tagRanges.empty() &&
                   m_elements[group->tagRanges.front().first].boundaryCount ==
                       m_elements[run.first].boundaryCount) {
            group->tagRanges.push_back(run);
            completeGroup(currentID);
        }
        // Otherwise the run stays tags of no group: it is hidden and styles nothing.
    }
}

// Takes a group's ranges from the back, in the reverse of the order they were added: metadata
// close, metadata open, closing tag, opening tag. Once a pair is used up the group is removed,
// unless part of a longer opening run is left.
void MarkdownScanner::completeGroup(const QUuid &id)
{
    TagGroup *group = findGroup(id);
    if (!group)
        return;

    QString target;
    if (m_isMetadataOpen && group->tagRanges.size() >= 2) {
        const Range metadataClose = group->tagRanges.back();
        group->tagRanges.pop_back();
        const Range metadataOpen = group->tagRanges.back();
        group->tagRanges.pop_back();
        if (metadataOpen.second + 1 == metadataClose.first) {
            diagnostic("Nothing between the tags");
        } else {
            // Starts at the last character of the metadata open tag and ends at the first of its
            // close tag, so these lose their tag type. The target joined below leaves both out.
            for (qint64 i = metadataOpen.second; i <= metadataClose.first; ++i) {
                m_elements[i].type = ElementType::metadata;
                if (m_rule.definesBoundary)
                    ++m_elements[i].boundaryCount;
            }
            target = joined(metadataOpen.second + 1, metadataClose.first - 1);
            // The text between the tags is then a name to look up; an unknown name gives an empty
            // target.
            if (m_rule.metadataLookup)
                target = m_metadata.value(target);
        }
    }

    if (group->tagRanges.size() < 2) {
        // Only an opening tag: nothing to pair, so the group is dropped and its tags given back
        // when the scan ends.
        m_isMetadataOpen = false;
        return;
    }
    const Range closing = group->tagRanges.back();
    group->tagRanges.pop_back();
    const Range opening = group->tagRanges.back();
    group->tagRanges.pop_back();

    if (m_rule.balancedTags && length(opening) != length(closing)) {
        // Runs of different length do not pair under this rule. Both ranges go back in their old
        // order, so they are released with the group when the scan ends.
        group->tagRanges.push_back(opening);
        group->tagRanges.push_back(closing);
        return;
    }

    if (opening.second + 1 == closing.first) {
        diagnostic("Nothing between the tags");
    } else {
        std::vector<CharacterStyle> styles;
        // Tells whether the count has a style of its own. A style already in the list is not added
        // twice, but the result is still true.
        auto addStyle = [&](qint64 count) {
            const auto it = m_rule.styles.find(count);
            if (it == m_rule.styles.end())
                return false;
            if (std::find(styles.begin(), styles.end(), it->second) == styles.end())
                styles.push_back(it->second);
            return true;
        };
        // The shorter run decides. With maxTags 2 and styles for 1 and 2, three tags on either
        // side first give the style for 2, then the remaining 1 gives its own style and ends the
        // loop. maxTags has to be at least 1 for the count to shrink.
        qint64 remaining = std::min(length(opening), length(closing));
        while (remaining > 0) {
            if (remaining >= m_rule.maxTags) {
                remaining -= m_rule.maxTags;
                addStyle(m_rule.maxTags);
            }
            if (addStyle(remaining))
                break;
            // A remainder with no style of its own ("~~~" leaves one "~") ends the loop.
            if (remaining < m_rule.maxTags)
                break;
        }
        // The mark covers the enclosed text together with the tag characters next to it. The end
        // pointer is exclusive, hence the + 1.
        Element::addMark(&m_elements[opening.second], &m_elements[closing.first] + 1, styles,
                         target, maximumMarks);
        for (qint64 i = opening.second; i <= closing.first; ++i) {
            Element &element = m_elements[i];
            if (m_rule.definesBoundary)
                ++element.boundaryCount;
            // Comes after the increment, which would otherwise alter the cancel mark.
            if (m_rule.shouldCancelRemainingRules)
                element.boundaryCount = cancelledBoundaryCount;
        }

        if (m_rule.isRepeating()) {
            const qint64 difference = length(opening) - length(closing);
            if (difference > 0) {
                // The rest of a longer opening run may still be closed by a later run.
                group->count = difference;
                // The inner end of the run is kept. For "***a*" the opening {0, 2} is 2 longer
                // than the closing {4, 4}, so the group keeps {1, 2} with a count of 2.
                group->tagRanges.push_back(Range{opening.second - difference + 1, opening.second});
                m_isMetadataOpen = false;
                return;
            }
            if (difference < 0)
                releaseRange(Range{closing.second + difference + 1, closing.second});
        }
    }

    // This invalidates the group pointer from above, so nothing may use it afterwards.
    std::erase_if(m_tagGroups, [&](const TagGroup &g) { return g.groupID == id; });
    m_isMetadataOpen = false;
}

} // namespace ulvo
