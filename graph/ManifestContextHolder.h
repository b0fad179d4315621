#pragma once

#include "records/Document.h"
#include "records/ManifestEntry.h"
#include "records/QvCollection.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace ulvo {

class Node;
class Port;
class Project;

// Builds the variable context a node resolves its template tokens against: under the id of each
// node linked to its Aux input, what that node first posted on the linked port (a collection's
// rows, or a document with its parsed JSON), then "env" with the selected configuration's
// variables. Node ids and port titles are found ignoring case; element keys, JSON members and
// "env" names must be written exactly.
//
// Built anew for each node run, on the runner's thread, from the bus as it is at that moment;
// only reads the project.
class ManifestContextHolder
{
public:
    ManifestContextHolder() = delete;

    // The root entry keyed by the node's id. Without an Aux port only "env"; without a selected
    // configuration no "env".
    static UlvoCtx::ManifestEntry makeContext(const Node &node, const Project &project,
                                              const std::shared_ptr<Port> &auxPort);
    // The values of the secure rows the node's context is built from (the selected
    // configuration's variables, the collection rows of the Aux sources), so that a text
    // resolved against the context can be shown with them masked.
    static QStringList secretValues(const Project &project, const std::shared_ptr<Port> &auxPort);
    // Why tokens of `text` were left as written: for each distinct path that names nothing in
    // `context`, in the order of the text, the template-variable issue's text, with the token to
    // write instead when the path names a variable of the configuration once "env." is put in
    // front.
    static QStringList unresolvedVariables(const QString &text,
                                           const UlvoCtx::ManifestEntry &context);

    // The node's first input port of type Aux, the one callers pass to makeContext.
    static std::shared_ptr<Port> auxPort(const Node &node);

    // One case-sensitive string leaf per row whose key is not blank, named by its alias or key.
    static std::vector<UlvoCtx::ManifestEntry> entries(const QList<QvCollectionElementPtr> &rows);
    // A document under `key`: its text, or for JSON documents whose text is an object or an
    // array, the parsed members (an empty object when it does not parse).
    static UlvoCtx::ManifestEntry entry(const Document &document, const QString &key);
};

} // namespace ulvo
