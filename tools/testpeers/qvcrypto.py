#!/usr/bin/python3
"""The online services' cryptography as the test services compute it, on python3-cryptography.

- derive_key: HKDF-Expand over HMAC-SHA1, the key as the pseudo-random key, the label as info.
- CBC ciphers (AES, triple DES) without padding, HMAC-SHA1 and -SHA256 cut to a length.
- RSA-PSS signatures over SHA-256 with salt length 0, keys exported as DER.
- Elliptic-curve keys on the 224-bit curve (P-224) in the client library's export form: a DER
  sequence of a one-bit flag string (0 for a public key), the key size in bytes and the point's
  x and y, zero-filled to 100 bytes on the wire.
- The minimal-standard generator (16807, modulus 2^31 - 1) and Base64.
- Tiger (through the system's libtomcrypt), and the platform ticket's seal: RSA-OAEP over
  SHA-256 under the authentication server's public key.

Run as a program, one command per call, answers in hex on standard output:
  derive KEY LABEL LENGTH           the derived bytes
  cbc aes|3des encrypt|decrypt KEY IV DATA
  hmac sha1|sha256 KEY DATA LENGTH
  rsa-pss BITS DATA                 SubjectPublicKeyInfo, RSAPublicKey and the signature, a line each
  ecdh PEER                         our exported public key, then the shared secret with PEER
  lehmer SEED COUNT                 the COUNT values after SEED, one decimal number a line
  base64 std|url DATA               the text
"""
import base64
import sys

from cryptography.hazmat.primitives import hashes, hmac, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDFExpand

ECC_EXPORT_SIZE = 100
ECC_KEY_SIZE = 28
LEHMER_MODULUS = 2147483647
LEHMER_ZERO_SEED = 12195257


def derive_key(key, label, length):
    return HKDFExpand(algorithm=hashes.SHA1(), length=length, info=label).derive(key)


def _cipher(kind, key, iv):
    algorithm = algorithms.AES(key) if kind == "aes" else algorithms.TripleDES(key)
    return Cipher(algorithm, modes.CBC(iv))


def cbc_encrypt(kind, key, iv, data):
    e = _cipher(kind, key, iv).encryptor()
    return e.update(data) + e.finalize()


def cbc_decrypt(kind, key, iv, data):
    d = _cipher(kind, key, iv).decryptor()
    return d.update(data) + d.finalize()


def hmac_digest(kind, key, data, length):
    h = hmac.HMAC(key, hashes.SHA1() if kind == "sha1" else hashes.SHA256())
    h.update(data)
    return h.finalize()[:length]


def rsa_pss_sign(bits, data):
    """(SubjectPublicKeyInfo DER, RSAPublicKey DER, signature) of a fresh key."""
    key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
    public = key.public_key()
    spki = public.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    pkcs1 = public.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)
    signature = key.sign(data, padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=0), hashes.SHA256())
    return spki, pkcs1, signature


def tiger(data):
    import ctypes
    library = ctypes.CDLL("libtomcrypt.so.1")
    state = ctypes.create_string_buffer(4096)  # room for the library's hash state union
    digest = ctypes.create_string_buffer(24)
    if (library.tiger_init(state) != 0 or library.tiger_process(state, data, ctypes.c_ulong(len(data))) != 0
            or library.tiger_done(state, digest) != 0):
        raise RuntimeError("tiger failed")
    return digest.raw


def seal_ticket(public_der, data):
    public = serialization.load_der_public_key(public_der)
    return public.encrypt(data, padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None))


def open_ticket(private_key, sealed):
    return private_key.decrypt(sealed, padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(),
                                                    label=None))


def _der_length(n):
    if n < 128:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def _der_integer(n):
    body = n.to_bytes(n.bit_length() // 8 + 1, "big")
    return b"\x02" + _der_length(len(body)) + body


def _der_item(data, at):
    """(tag, body, next offset) of the DER item at an offset."""
    tag, length = data[at], data[at + 1]
    at += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[at:at + count], "big")
        at += count
    if at + length > len(data):
        raise ValueError("a DER item past the end")
    return tag, data[at:at + length], at + length


def _der_items(data):
    items, at = [], 0
    while at < len(data):
        tag, body, at = _der_item(data, at)
        items.append((tag, body))
    return items


def ecc_export(public_key):
    numbers = public_key.public_numbers()
    body = b"\x03\x02\x07\x00" + _der_integer(ECC_KEY_SIZE) + _der_integer(numbers.x) + _der_integer(numbers.y)
    der = b"\x30" + _der_length(len(body)) + body
    return der + bytes(ECC_EXPORT_SIZE - len(der))


def ecc_import(data):
    # The zero fill after the sequence is not part of the key.
    tag, body, _ = _der_item(data, 0)
    if tag != 0x30:
        raise ValueError("not a sequence")
    flags, size, x, y = _der_items(body)
    if flags[1] != b"\x07\x00" or int.from_bytes(size[1], "big") != ECC_KEY_SIZE:
        raise ValueError("not a public key on the 224-bit curve")
    numbers = ec.EllipticCurvePublicNumbers(int.from_bytes(x[1], "big"), int.from_bytes(y[1], "big"), ec.SECP224R1())
    return numbers.public_key()


def ecdh(peer):
    """(our exported public key, the shared secret with the peer's exported key)."""
    key = ec.generate_private_key(ec.SECP224R1())
    return ecc_export(key.public_key()), key.exchange(ec.ECDH(), ecc_import(peer))


def lehmer(seed, count):
    state = seed or LEHMER_ZERO_SEED
    values = []
    for _ in range(count):
        state = state * 16807 % LEHMER_MODULUS
        values.append(state)
    return values


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "derive":
        print(derive_key(bytes.fromhex(args[0]), bytes.fromhex(args[1]), int(args[2])).hex())
    elif command == "cbc":
        run = cbc_encrypt if args[1] == "encrypt" else cbc_decrypt
        print(run(args[0], *(bytes.fromhex(a) for a in args[2:5])).hex())
    elif command == "hmac":
        print(hmac_digest(args[0], bytes.fromhex(args[1]), bytes.fromhex(args[2]), int(args[3])).hex())
    elif command == "rsa-pss":
        for part in rsa_pss_sign(int(args[0]), bytes.fromhex(args[1])):
            print(part.hex())
    elif command == "ecdh":
        for part in ecdh(bytes.fromhex(args[0])):
            print(part.hex())
    elif command == "lehmer":
        for value in lehmer(int(args[0]), int(args[1])):
            print(value)
    elif command == "base64":
        encode = base64.b64encode if args[0] == "std" else base64.urlsafe_b64encode
        print(encode(bytes.fromhex(args[1])).decode())
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    import warnings
    # Triple DES is kept by the services' old frames; its deprecation notice is not an answer.
    warnings.simplefilter("ignore")
    main(sys.argv)
