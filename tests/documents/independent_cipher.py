#!/usr/bin/env python3
"""A second, independent implementation of the document blob format, used to check ours.

Reads one JSON object from standard input (the secret never goes on a command line):
    {"op": "encrypt" | "decrypt", "secret": <text>, "data": <hex>}
and writes the resulting bytes as hex to standard output. Exits 2 when authentication fails.
"""
import json
import os
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def key_for(secret: str, salt: bytes) -> bytes:
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=4096)
    return kdf.derive(secret.encode("utf-8"))


def main() -> int:
    request = json.load(sys.stdin)
    data = bytes.fromhex(request["data"])
    secret = request["secret"]
    if request["op"] == "encrypt":
        salt = os.urandom(8)
        # AESGCM appends the 16-byte tag to the ciphertext, as the blob format does.
        out = salt + AESGCM(key_for(secret, salt)).encrypt(salt, data, None)
    else:
        salt, body = data[:8], data[8:]
        try:
            out = AESGCM(key_for(secret, salt)).decrypt(salt, body, None)
        except InvalidTag:
            return 2
    sys.stdout.write(out.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
