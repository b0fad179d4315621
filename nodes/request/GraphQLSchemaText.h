#pragma once

#include "records/Document.h"

#include <QString>

#include <optional>

namespace ulvo {

// The schema-definition text of a GraphQL schema document: a document in the GraphQL language is
// taken as schema text as it stands; any other is read as an introspection result (the JSON a
// server answers to the introspection query, with or without its "data" member) and written out
// as schema text. Nothing when the JSON holds no schema.
//
// Schemas run to megabytes: the text is made once per distinct body and kept (a small cache
// shared by every caller, guarded), so callers on any thread may ask again cheaply. Call it off
// the main thread for a body that has not been seen.
std::optional<QString> graphQLSchemaSDL(const Document &schema);

// The conversion itself, uncached.
std::optional<QString> introspectionToSDL(const QByteArray &json);

} // namespace ulvo
