#pragma once

#include "nodes/request/SignNode.h"

namespace ulvo {

// AWS Signature Version 4 in its header form. Signs the request's headers, its host and the
// SHA-256 of the exact body bytes the transfer will send, for the region and service of the
// options ("us-east-1" and "s3" when blank).
class UlvoAWSSigner : public Signer
{
public:
    QList<Header> sign(const UlvoRequest &request, const OptionHolder &options,
                       const UlvoCtx::ManifestEntry &context,
                       const SigningEnvironment &environment) override;
    bool replacesExistingHeaders() const override { return true; }
};

} // namespace ulvo
