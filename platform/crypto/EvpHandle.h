#pragma once

#include <openssl/evp.h>

#include <memory>

namespace ulvo::evp {

// Move-only owners of OpenSSL's EVP objects. std::unique_ptr already gives exactly what we want
// of a C handle wrapper: get(), no implicit conversion, no copies, release on scope exit.
template <auto FreeFunction> struct Deleter
{
    template <typename T> void operator()(T *handle) const noexcept { FreeFunction(handle); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<&EVP_CIPHER_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<&EVP_MD_CTX_free>>;
using Md = std::unique_ptr<EVP_MD, Deleter<&EVP_MD_free>>;
using Mac = std::unique_ptr<EVP_MAC, Deleter<&EVP_MAC_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, Deleter<&EVP_MAC_CTX_free>>;

// OpenSSL's update calls take an int length; larger inputs are fed in slices of this size.
inline constexpr qsizetype kMaxUpdateChunk = qsizetype(1) << 30;

} // namespace ulvo::evp
