#pragma once

#include <QString>

#include <optional>

namespace ulvo {

// A text of `length` characters, each drawn uniformly from 73 characters (ASCII letters, digits
// and "+-#@%!^_&*=") with the system's cryptographic generator. The secrets that protect
// documents and secure values are made here. Nothing when the generator fails or `length` is
// negative.
std::optional<QString> randomSecretString(qsizetype length);

} // namespace ulvo
