#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace ulvo::test {

// The process id of a child of `parent` named `name` (a helper program) once it has used
// processor time; 0 while there is none.
inline pid_t busyChild(const QByteArray &name, pid_t parent = ::getpid())
{
    const QByteArray parentId = QByteArray::number(parent);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ... utime" with utime the 14th field.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || !line.contains('(' + name + ')'))
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 11 && fields.at(1) == parentId && fields.at(11).toLongLong() > 0)
            return pid_t(entry.toInt());
    }
    return 0;
}

} // namespace ulvo::test
