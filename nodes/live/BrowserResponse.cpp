#include "nodes/live/BrowserResponse.h"

#include "transfer/UlvoRequestTransfer.h"

#include <array>
#include <utility>

namespace ulvo {

namespace {

const std::array<std::pair<BrowserResponseType, QLatin1StringView>, 4> rawValues{{
    {BrowserResponseType::request, QLatin1StringView("request")},
    {BrowserResponseType::response, QLatin1StringView("response")},
    {BrowserResponseType::body, QLatin1StringView("body")},
    {BrowserResponseType::redirect, QLatin1StringView("redirect")},
}};

} // namespace

QString rawValue(BrowserResponseType type)
{
    for (const auto &[value, raw] : rawValues) {
        if (value == type) {
            return raw;
        }
    }
    return {};
}

std::optional<BrowserResponseType> browserResponseType(const QString &raw)
{
    for (const auto &[value, text] : rawValues) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

QString BrowserResponse::text() const
{
    return rawValue(type) + QStringLiteral(" - ") + method.value_or(QStringLiteral("none")) +
           QStringLiteral(": ") + withMaskedPassword(location.toString(QUrl::FullyEncoded));
}

} // namespace ulvo
