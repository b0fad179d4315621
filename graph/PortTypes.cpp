/*
 * Converts port types, directions and message types between their integer, enumeration and text
 * forms. Two constant tables hold the names and are indexed directly by raw value, so their order
 * has to match the enumerations in the header. Conversions from an integer check the range and
 * give none outside it; the text functions for port and message types index without a check and
 * rely on being given a named case.
 */
#include "graph/PortTypes.h"

#include <array>

namespace ulvo {

namespace {

struct PortTypeRow
{
    const char *caseName;
    const char *title;
};

// A row's place is the raw value: Body is 11, and ResponseInfo, 8, is titled "Status". A new port
// type belongs at the end, since one inserted earlier would shift the numbers in stored port
// identifiers. The size has to grow with it; a size larger than the number of rows still compiles
// and leaves null names at the end.
constexpr std::array<PortTypeRow, 39> portTypes{{
    {"Trigger", "Trigger"},
    {"Dictionary", "Dictionary"},
    {"Collection", "Collection"},
    {"Values", "Values"},
    {"List", "List"},
    {"Query", "Query"},
    {"Cookies", "Cookies"},
    {"Headers", "Headers"},
    {"ResponseInfo", "Status"},
    {"ResultCode", "Status code"},
    {"Document", "Document"},
    {"Body", "Body"},
    {"Payload", "Payload"},
    {"ListKeys", "Keys"},
    {"AnyValue", "Any"},
    {"FileName", "Filename"},
    {"File", "File"},
    {"Aux", "Aux"},
    {"Form", "Form"},
    {"Parameters", "Parameters"},
    {"Json", "JSON"},
    {"Text", "Text"},
    {"Html", "HTML"},
    {"Diagnostic", "Raw"},
    {"Token", "Token"},
    {"Request", "Request"},
    {"OAuthHeader", "Header"},
    {"Result", "Result"},
    {"Input", "Input"},
    {"Hash", "Hash"},
    {"GraphQL", "GraphQL"},
    {"Schema", "Schema"},
    {"Log", "Log"},
    {"Set", "Set"},
    {"Append", "Append"},
    {"Output", "Output"},
    {"Arguments", "Arguments"},
    {"Meta", "Meta"},
    {"Namespaces", "Namespaces"},
}};

constexpr std::array<const char *, 6> messageTypeNames{"Collection", "Document", "Form",
                                                       "Request",    "File",     "Payload"};

} // namespace

std::optional<PortType> portTypeFromRawValue(int raw)
{
    // The bound follows the table's size: 38 gives Namespaces, while 39 and -1 give none.
    if (raw >= 0 && raw < int(portTypes.size()))
        return static_cast<PortType>(raw);
    return std::nullopt;
}

std::optional<PortDirection> portDirectionFromRawValue(int raw)
{
    // Directions have no table, so the last raw value, 2 for virtual_, is written out and has to
    // follow the enumeration.
    if (raw >= 0 && raw <= 2)
        return static_cast<PortDirection>(raw);
    return std::nullopt;
}

std::optional<PortMessageType> portMessageTypeFromRawValue(int raw)
{
    if (raw >= 0 && raw < int(messageTypeNames.size()))
        return static_cast<PortMessageType>(raw);
    return std::nullopt;
}

QString portTypeTitle(PortType type)
{
    return QString::fromLatin1(portTypes[rawValue(type)].title);
}

QString caseName(PortType type)
{
    return QString::fromLatin1(portTypes[rawValue(type)].caseName);
}

QString caseName(PortDirection direction)
{
    switch (direction) {
    case PortDirection::input:
        return QStringLiteral("input");
    case PortDirection::output:
        return QStringLiteral("output");
    // Leaves the switch for the return below, which names it without the underscore that keeps the
    // case apart from the C++ keyword.
    case PortDirection::virtual_:
        break;
    }
    return QStringLiteral("virtual");
}

QString caseName(PortMessageType type)
{
    return QString::fromLatin1(messageTypeNames[rawValue(type)]);
}

const PortMessageTypes &allPortMessageTypes()
{
    // Listed by hand, so a new message type has to be added here as well as to the name table.
    static const PortMessageTypes all{PortMessageType::Collection, PortMessageType::Document,
                                      PortMessageType::Form,       PortMessageType::Request,
                                      PortMessageType::File,       PortMessageType::Payload};
    return all;
}

} // namespace ulvo
