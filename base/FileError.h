#pragma once

#include "base/Error.h"

#include <QString>

namespace ulvo {

// Why a payload or a file could not be written.
class FileError : public Error
{
public:
    enum class Kind { BadData, PriviligeIssue, SandboxIssue, FileAlreadyExists };

    explicit FileError(Kind kind, QString detail = {}) : kind(kind), detail(std::move(detail)) {}

    QString localizedDescription() const override;

    Kind kind;
    // What the file system said, when it said something.
    QString detail;
};

} // namespace ulvo
