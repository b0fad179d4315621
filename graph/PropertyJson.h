#pragma once

#include "base/JsonText.h"

#include <QPointF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

// JSON forms of the Qt value types that properties hold. A record type of a node kind takes part
// in property coding by declaring to_json/from_json for nlohmann::ordered_json beside it, with
// its field names as keys in field order.
namespace nlohmann {

template <> struct adl_serializer<QString>
{
    template <typename Json> static void to_json(Json &json, const QString &text)
    {
        json = text.toStdString();
    }
    template <typename Json> static void from_json(const Json &json, QString &text)
    {
        text = QString::fromStdString(json.template get<std::string>());
    }
};

// A point is an array of its two coordinates, x then y. Whole numbers are written without a
// fraction ([12.5,40]), as the platform's encoder does; readers accept either form.
template <> struct adl_serializer<QPointF>
{
    template <typename Json> static Json coordinate(double value)
    {
        if (!std::isfinite(value))
            throw std::domain_error("a coordinate must be a finite number");
        if (value == std::trunc(value) && std::abs(value) < 9.0e15)
            return Json(static_cast<std::int64_t>(value));
        return Json(value);
    }
    template <typename Json> static void to_json(Json &json, const QPointF &point)
    {
        json = Json::array({coordinate<Json>(point.x()), coordinate<Json>(point.y())});
    }
    template <typename Json> static void from_json(const Json &json, QPointF &point)
    {
        if (!json.is_array() || json.size() != 2 || !json[0].is_number() || !json[1].is_number())
            throw std::domain_error("a point is an array of two numbers");
        point = QPointF(json[0].template get<double>(), json[1].template get<double>());
    }
};

} // namespace nlohmann

namespace ulvo::propertyjson {

// Compact JSON text of `value`; none when it cannot be encoded.
template <typename T> std::optional<QString> encode(const T &value)
{
    try {
        const nlohmann::ordered_json json = value;
        return QString::fromStdString(json.dump());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The value `text` holds; none when it is not valid JSON for T (strictly: "1" is no Bool).
template <typename T> std::optional<T> decode(const QString &text)
{
    const auto json = parseJson(text.toUtf8());
    if (!json)
        return std::nullopt;
    try {
        return json->template get<T>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace ulvo::propertyjson
