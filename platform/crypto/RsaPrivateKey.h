#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace ulvo {

// Why an RSA private key could not be made, read or encoded.
enum class RsaKeyError {
    None,
    // The PEM text holds nothing but marker lines.
    NoKeyData,
    // The body between the marker lines is not strict Base64 (a blank, a stray character).
    NotBase64,
    // The key is protected by a passphrase; we never ask for one.
    Encrypted,
    // A private key of another algorithm (EC, Ed25519, RSA-PSS ...).
    NotRsa,
    // The bytes are no private key at all (a public key, a certificate, garbage).
    NotAKey,
    // The crypto library failed for a reason of its own.
    BackendFailure,
};

// Key bytes, or why there are none. On failure `der` is empty.
struct [[nodiscard]] RsaKeyResult
{
    QByteArray der;
    RsaKeyError error = RsaKeyError::None;

    bool ok() const { return error == RsaKeyError::None; }
    explicit operator bool() const { return ok(); }
};

// RSA private keys held as the DER of their PKCS#1 RSAPrivateKey. Keys never pass through a file
// or another process: everything here works on memory only, on any thread, without state.

// A new key of `bits` bits with the public exponent 65537. Takes a noticeable time (tens to
// hundreds of milliseconds for 2048 bits): call it off the main thread.
RsaKeyResult generateRsaPrivateKey(int bits);

// The PKCS#1 DER of a private key given as DER of PKCS#1 RSAPrivateKey or of an unencrypted
// PKCS#8 PrivateKeyInfo. An encrypted PKCS#8 key is refused as Encrypted without asking for a
// passphrase.
RsaKeyResult rsaPrivateKeyFromDer(QByteArrayView der);

// The body of PEM text: the text split at line feeds, every line that starts with "-----BEGIN"
// or "-----END" dropped (untrimmed, of any block type), carriage returns removed from the rest,
// which are joined without separator and decoded as strict Base64. NoKeyData when no line but
// the markers is left; Encrypted for an encrypted block (its marker or its "Proc-Type" header).
RsaKeyResult pemBody(QByteArrayView pem);

// rsaPrivateKeyFromDer() of pemBody(): a PKCS#1 or unencrypted PKCS#8 RSA private key in PEM,
// multi-line or on one line, with LF or CRLF line ends. A key whose marker names another
// algorithm ("EC PRIVATE KEY") is NotRsa.
RsaKeyResult rsaPrivateKeyFromPem(QByteArrayView pem);

// The DER of the PKCS#1 RSAPublicKey (modulus and public exponent) of a PKCS#1 private key.
RsaKeyResult rsaPublicKeyDer(QByteArrayView privateKeyDer);

// The PEM text of a PKCS#1 private key: the "RSA PRIVATE KEY" begin marker, a line feed, the
// Base64 of the DER on one line, a line feed, the end marker, and no line feed after it.
QByteArray rsaPrivateKeyPem(QByteArrayView privateKeyDer);

} // namespace ulvo
