#pragma once

#include "nodes/request/AuthNode.h"

namespace ulvo {

// "Basic " and the Base64 of user name, ":" and password in the chosen text encoding. Text the
// encoding cannot hold is an error rather than an empty credential.
class BasicAuth : public Auth
{
public:
    Result<QString, AuthError> makeHeaderValue(const OptionHolder &options,
                                               const UlvoCtx::ManifestEntry &context,
                                               const UlvoRequest *request,
                                               const QvCollection *headers) override;
};

// "Bearer " and the token as the user wrote it.
class BearerTokenAuth : public Auth
{
public:
    Result<QString, AuthError> makeHeaderValue(const OptionHolder &options,
                                               const UlvoCtx::ManifestEntry &context,
                                               const UlvoRequest *request,
                                               const QvCollection *headers) override;
};

} // namespace ulvo
