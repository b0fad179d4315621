#pragma once

#include <QString>

#include <optional>
#include <set>

namespace ulvo {

// The role of a port. The raw value (the case position) is part of the port's identifier.
enum class PortType : int {
    Trigger,
    Dictionary,
    Collection,
    Values,
    List,
    Query,
    Cookies,
    Headers,
    ResponseInfo,
    ResultCode,
    Document,
    Body,
    Payload,
    ListKeys,
    AnyValue,
    FileName,
    File,
    Aux,
    Form,
    Parameters,
    Json,
    Text,
    Html,
    Diagnostic,
    Token,
    Request,
    OAuthHeader,
    Result,
    Input,
    Hash,
    GraphQL,
    Schema,
    Log,
    Set,
    Append,
    Output,
    Arguments,
    Meta,
    Namespaces,
};

// The kinds create only input and output ports; virtual differs from both in the link check.
enum class PortDirection : int { input, output, virtual_ };

// What a port carries; two ports can be linked only when they share one.
enum class PortMessageType : int { Collection, Document, Form, Request, File, Payload };

// Sets iterate in code order.
using PortMessageTypes = std::set<PortMessageType>;

std::optional<PortType> portTypeFromRawValue(int raw);
std::optional<PortDirection> portDirectionFromRawValue(int raw);
std::optional<PortMessageType> portMessageTypeFromRawValue(int raw);
inline int rawValue(PortType t)
{
    return static_cast<int>(t);
}
inline int rawValue(PortDirection d)
{
    return static_cast<int>(d);
}
inline int rawValue(PortMessageType m)
{
    return static_cast<int>(m);
}

// How a port is named to the user: "Status" for ResponseInfo, "Raw" for Diagnostic ...
QString portTypeTitle(PortType type);
// Case names: the text form printed in descriptions and help texts ("Body", "input", "Collection").
QString caseName(PortType type);
QString caseName(PortDirection direction);
QString caseName(PortMessageType type);

const PortMessageTypes &allPortMessageTypes();

} // namespace ulvo
