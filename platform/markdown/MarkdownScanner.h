#pragma once

#include "platform/markdown/CharacterRule.h"
#include "platform/markdown/PerformanceLog.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ulvo {

enum class RepeatingTagType { open, either, close, neither };

// The switches and timer of a scanner's diagnostics. The tokeniser reads the environment once and
// hands them to every scanner it makes: there is a scanner per rule and line, far too many to
// consult the environment each time. Without them a scanner writes nothing.
struct ScannerDiagnostics
{
    bool enableLog = false;
    PerformanceLog *performanceLog = nullptr;
};

// Applies one character rule to the elements of one line: finds the rule's tags, pairs them
// into groups, and marks the elements a complete group covers with the rule's styles, the
// group's link or image target and boundary counts. Tags that never complete a group become
// text again. Made by the tokeniser for one rule and one line; applyRule() is called once.
class MarkdownScanner
{
public:
    // Bounds that keep rendering linear in time and memory on hostile lines (text a server sent
    // is previewed through here).
    //
    // At most this many tags of one rule are open at any point of a line (a bracket counts one,
    // a run of n repeating tags counts n, since its rest may close n times); an opening tag or
    // run that would go deeper stays text. Every group that closes walks back over what it
    // encloses, so without the bound nested or growing markup costs quadratic time.
    static constexpr qint64 maximumNesting = 8;
    // A character takes the styles and target of at most this many closing groups of all rules
    // together (the first to close around it: inner ones, and earlier rules); groups closing
    // around it later style it no further, so no character's element grows without bound.
    static constexpr qsizetype maximumMarks = 8;

    // A closed range of element indexes, both bounds included.
    using Range = std::pair<qint64, qint64>;

    struct TagGroup
    {
        QUuid groupID;
        std::vector<Range> tagRanges;
        RepeatingTagType tagType;
        qint64 count;
    };

    MarkdownScanner(std::vector<Element> elements, const CharacterRule &rule,
                    QHash<QString, QString> metadata, ScannerDiagnostics diagnostics = {});

    std::vector<Element> applyRule();

private:
    std::vector<Element> scan();
    std::optional<Range> matchTag(const std::optional<CharacterRuleTag> &tag);
    bool consumeEscape();
    void scanBracketTags();
    void scanRepeatingRuns();
    void completeGroup(const QUuid &id);
    void releaseGroup(const QUuid &id);
    void releaseRange(Range range);

    // The tags of the groups still open. An open group may still close once per tag of its
    // opening run, each time walking back over what it encloses: this sum bounds those walks.
    qint64 openTagCount() const;
    TagGroup *findGroup(const QUuid &id);
    TagGroup &newGroup(Range range, RepeatingTagType type, qint64 count);
    bool isWhitespace(qint64 index) const;
    QString joined(qint64 first, qint64 last) const;
    template <typename... Args> void diagnostic(const char *format, const Args &...args) const;

    std::vector<Element> m_elements;
    const CharacterRule &m_rule;
    QHash<QString, QString> m_metadata;
    qint64 m_pointer = 0;
    std::vector<TagGroup> m_tagGroups;
    bool m_isMetadataOpen = false;
    bool m_enableLog;
    PerformanceLog *m_performanceLog;
};

} // namespace ulvo
