#pragma once

#include "tests/support/StopProcess.h"

#include <QProcess>
#include <QString>

namespace ulvo {

// A loopback server of the tests' own, a Python script that prints "PORT <n>" once it listens.
// `port` stays 0 when it does not start; the process is stopped with the server.
struct ScriptServer
{
    explicit ScriptServer(const QString &script)
    {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({script});
        process.start();
        if (!process.waitForStarted(30000))
            return;
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                return;
        }
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
    }
    ~ScriptServer() { test::stopProcess(&process); }

    QProcess process;
    int port = 0;
};

} // namespace ulvo
