#pragma once

#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <ostream>

namespace ulvo::test {

// Stands for the node that composes a request: posts the request it was given on its Request
// output.
class RequestSourceNode : public Node
{
public:
    RequestSourceNode(Token token) : Node(token)
    {
        addPort(PortType::Request, {PortMessageType::Request}, PortDirection::output, 8);
    }
    NodeType nodeType() const override { return NodeType::Request; }
    NodeResult execute(Project &project, RunDelegate *) override
    {
        if (request)
            project.messageBus().post(
                Message{nullptr, nullptr, std::make_shared<RequestPayload>(request), 0},
                ports().first());
        NodeResult result;
        result.messages = project.messages(*this, PortDirection::output);
        return result;
    }

    std::shared_ptr<UlvoRequest> request;
};

inline std::shared_ptr<UlvoRequest> makeRequest(const QUrl &url,
                                                QvHttpMethod method = QvHttpMethod::Get,
                                                std::shared_ptr<const PayloadType> body = nullptr,
                                                const QList<Header> &headers = {})
{
    return std::make_shared<UlvoRequest>(url, method, std::move(body), headers);
}

// Every test gets its own data and cache folders: cookies.dat and the temporary root are shared
// by whatever runs in one folder, and CTest runs cases in parallel.
class PrivateFolders
{
public:
    PrivateFolders()
    {
        m_saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CACHE_HOME")};
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    }
    ~PrivateFolders()
    {
        qputenv("XDG_DATA_HOME", m_saved[0]);
        qputenv("XDG_CACHE_HOME", m_saved[1]);
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::array<QByteArray, 2> m_saved;
};

// What the echo route saw.
struct Echo
{
    QString method;
    QString path;
    QString query;
    QList<std::pair<QString, QString>> headers;
    QByteArray body;

    // The first value of a header (names compared ignoring case); empty when absent.
    QString header(const QString &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QString &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

inline Echo parseEcho(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    Echo echo;
    echo.method = object.value(QStringLiteral("method")).toString();
    echo.path = object.value(QStringLiteral("path")).toString();
    echo.query = object.value(QStringLiteral("query")).toString();
    for (const QJsonValue &pair : object.value(QStringLiteral("headers")).toArray())
        echo.headers.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    echo.body =
        QByteArray::fromBase64(object.value(QStringLiteral("body_base64")).toString().toLatin1());
    return echo;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray readFile(const QUrl &url)
{
    return readFile(url.toLocalFile());
}

} // namespace ulvo::test
