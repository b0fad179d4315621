#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// Kinds of completion candidates; the kind decides the tag an editor shows and which queries
// include the candidate.
enum class AutoCompleteEntryType {
    ulvoVariable,
    javascript,
    ulvoEnvironment,
    graphQL,
    javascriptVar,
    any
};

// Where the caret goes after a plain entry is inserted.
struct AutoPairAction
{
    enum class Kind { moveForward, moveBackwards, noMove };
    Kind kind = Kind::noMove;
    int count = 0;

    static AutoPairAction moveForward(int count) { return {Kind::moveForward, count}; }
    static AutoPairAction moveBackwards(int count) { return {Kind::moveBackwards, count}; }
    static AutoPairAction noMove() { return {}; }
    bool operator==(const AutoPairAction &) const = default;
};

// One completion candidate. A template value is a variable path that the editor inserts between
// double braces.
struct AutoCompleteEntry
{
    QString value;
    QString description;
    AutoCompleteEntryType type = AutoCompleteEntryType::ulvoVariable;
    std::optional<QString> alias;
    std::optional<QString> nodeLabel;
    AutoPairAction pairAction;
    bool isTemplateValue = false;

    bool operator==(const AutoCompleteEntry &) const = default;
};

// Completion candidates gathered for an editor, e.g. everything the nodes linked to a node's Aux
// input offer as template variables.
struct ContextAutoCompleteDataSource
{
    QList<AutoCompleteEntry> entries;
    bool needsStringAndCursorLocation = false;
    std::optional<QString> string;
    // Location and length in UTF-16 units.
    std::optional<std::pair<qsizetype, qsizetype>> cursorRange;
};

} // namespace ulvo
