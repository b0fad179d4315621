/*
 * Checks the conversion of a GraphQL introspection answer into schema text, first through
 * introspectionToSDL on raw bytes, then through graphQLSchemaSDL on a Document. Both tests use the
 * one introspection constant: the first compares its conversion with a full literal, the second
 * wraps it in a JSON Document and expects the same text. Input that holds no usable schema must
 * give an empty optional.
 */
#include "nodes/request/GraphQLSchemaText.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

// A small introspection result covering every kind of type and the wrapping of type references.
const char *const introspection = R"({"data": {"__schema": {
  "queryType": {"name": "Query"}, "mutationType": null, "subscriptionType": null,
  "types": [
    {"kind": "OBJECT", "name": "Query", "description": "Entry points", "interfaces": [],
     "fields": [
       {"name": "user", "description": null, "isDeprecated": false,
        "args": [{"name": "id", "type": {"kind": "NON_NULL", "ofType": {"kind": "SCALAR", "name": "ID"}},
                  "defaultValue": null},
                 {"name": "first", "type": {"kind": "SCALAR", "name": "Int"}, "defaultValue": "10"}],
        "type": {"kind": "OBJECT", "name": "User"}},
       {"name": "tags", "args": [], "isDeprecated": true, "deprecationReason": "Use labels",
        "type": {"kind": "NON_NULL", "ofType": {"kind": "LIST", "ofType":
                 {"kind": "NON_NULL", "ofType": {"kind": "SCALAR", "name": "String"}}}}}]},
    {"kind": "INTERFACE", "name": "Node", "fields": [{"name": "id", "args": [],
     "type": {"kind": "NON_NULL", "ofType": {"kind": "SCALAR", "name": "ID"}}}]},
    {"kind": "OBJECT", "name": "User", "interfaces": [{"name": "Node"}], "fields": [
       {"name": "id", "args": [], "type": {"kind": "NON_NULL", "ofType": {"kind": "SCALAR", "name": "ID"}}},
       {"name": "role", "args": [], "type": {"kind": "ENUM", "name": "Role"}}]},
    {"kind": "ENUM", "name": "Role", "enumValues": [{"name": "ADMIN"}, {"name": "GUEST",
     "isDeprecated": true, "deprecationReason": null}]},
    {"kind": "INPUT_OBJECT", "name": "Filter", "inputFields": [
       {"name": "role", "type": {"kind": "ENUM", "name": "Role"}, "defaultValue": "GUEST"}]},
    {"kind": "UNION", "name": "Result", "possibleTypes": [{"name": "User"}, {"name": "Query"}]},
    {"kind": "SCALAR", "name": "Date", "description": "An ISO day"},
    {"kind": "SCALAR", "name": "String"},
    {"kind": "OBJECT", "name": "__Type", "fields": []}
  ]}}})";

} // namespace

// The text is compared as a whole, so definition order, blank lines and the single closing newline
// all count. Types keep the order of the "types" array. The null mutation and subscription roots,
// the built-in String and the "__Type" entry leave no definition in the output.
TEST(GraphQLSchemaTextTest, IntrospectionResultBecomesSchemaText)
{
    const std::optional<QString> sdl = introspectionToSDL(QByteArray(introspection));
    ASSERT_TRUE(sdl);
    // Type references unwrap from the outside in: tags is NON_NULL of LIST of NON_NULL of String,
    // which becomes [String!]!. Its deprecation reason is printed, while GUEST has a null reason
    // and gets a bare @deprecated.
    const QString expected = QStringLiteral(R"(schema {
  query: Query
}

"Entry points"
type Query {
  user(id: ID!, first: Int = 10): User
  tags: [String!]! @deprecated(reason: "Use labels")
}

interface Node {
  id: ID!
}

type User implements Node {
  id: ID!
  role: Role
}

enum Role {
  ADMIN
  GUEST @deprecated
}

input Filter {
  role: Role = GUEST
}

union Result = User | Query

"An ISO day"
scalar Date
)");
    EXPECT_EQ(*sdl, expected);
}

TEST(GraphQLSchemaTextTest, WhatIsNoSchemaGivesNothingAndSchemaTextStaysAsItIs)
{
    // In turn: empty text, an array at the top, no "__schema", one that is a number, and text that
    // doesn't parse. The nested input below ends in a "__schema" that would be accepted alone, so
    // its refusal comes from the depth under "x".
    for (const char *json : {"", "[]", "{\"data\": {}}", "{\"__schema\": 3}", "{not json"})
        EXPECT_FALSE(introspectionToSDL(QByteArray(json))) << json;
    // A server's answer nested 50,000 deep once overflowed the stack while it was read.
    EXPECT_FALSE(introspectionToSDL("{\"x\":" + QByteArray(50000, '[') + QByteArray(50000, ']') +
                                    ",\"__schema\":{\"types\":[]}}"));
    // Without the "data" wrapper too.
    EXPECT_TRUE(introspectionToSDL(QByteArray(R"({"__schema": {"types": []}})")));

    // The document's language picks the path: GraphQL text comes back as the body, JSON goes
    // through the conversion.
    const Document sdl(DocumentLang::GraphQL, QStringLiteral("type Query { a: Int }"),
                       StringEncoding::utf8);
    EXPECT_EQ(graphQLSchemaSDL(sdl), sdl.body);
    const Document json(DocumentLang::JSON, QString::fromUtf8(introspection), StringEncoding::utf8);
    EXPECT_EQ(graphQLSchemaSDL(json), introspectionToSDL(QByteArray(introspection)));
    EXPECT_EQ(graphQLSchemaSDL(json), graphQLSchemaSDL(json)) << "asked again from the cache";
}
