#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ulvo {
namespace UlvoCtx {

// What an entry of a variable context holds. Stored as one byte; the order is fixed.
enum class LeafType : std::uint8_t { root, object, array, string, boolean, number, null };

// One node of a variable context tree: the context of a node run has one child per linked node
// and one "env" child for the selected configuration. Template tokens, completion lists and
// scripts all read values from this tree.
//
// A leaf keeps its value as JSON text (a string literal, true/false, a number); containers and
// null keep none. Sibling keys need not be unique: lookup takes the first match, conversion to
// JSON lets the last one win.
struct ManifestEntry
{
    LeafType type = LeafType::root;
    QString key;
    std::optional<QByteArray> value;
    std::optional<QString> description;
    std::vector<ManifestEntry> children;
    // Whether lookup compares this entry's key exactly (true) or ignoring case (false).
    bool caseSensitive = true;

    // A string leaf holding `text` under `key`.
    static ManifestEntry stringLeaf(const QString &text, const QString &key,
                                    const std::optional<QString> &description = std::nullopt);

    // The JSON value this entry stands for; nothing for a root, a null, or a leaf whose stored
    // value does not decode. Of siblings with one key the last wins; one that converts to
    // nothing removes the key.
    std::optional<OrderedJson> jsonObject() const;

    // Every childless entry below this one as a path ("k3x9qa.Document.a.b[0]"), depth first,
    // while the paths together take no more than `maximumLength` UTF-16 units: each path repeats
    // the keys of every level above its entry, so a deep tree's paths can be hundreds of times
    // its text. Array elements follow their array without a dot, the form template tokens use.
    // The description of each path is appended to `descriptions` in the same order.
    QStringList paths(const std::optional<QString> &prefix,
                      QList<std::optional<QString>> &descriptions,
                      qsizetype maximumLength = std::numeric_limits<qsizetype>::max()) const;

    bool operator==(const ManifestEntry &) const = default;
};

} // namespace UlvoCtx

// Builds context entries from parsed JSON.
namespace JSONToManifest {

// Fills `entry` from `json`: objects and arrays become containers of case-sensitive children
// (array elements keyed "[0]", "[1]", ...), appended after any children the entry already has;
// scalars become leaves. The entry's key, description and case rule are kept. Fails only on a
// number that is not finite, leaving the entry partly filled.
[[nodiscard]] CodingResult<void> process(const OrderedJson &json, UlvoCtx::ManifestEntry &entry);

// Makes `entry` a string leaf holding `text`.
void setStringLeaf(const QString &text, UlvoCtx::ManifestEntry &entry);

} // namespace JSONToManifest

} // namespace ulvo
