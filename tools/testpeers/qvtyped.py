#!/usr/bin/python3
"""The online services' typed serialisation, as the test services read and write it.

In a typed stream each value is a one-byte type tag followed by its little-endian bytes; a
string is its characters and a 0 byte; a blob a tagged UInt32 length and the bytes; an array a
ten-byte header (element tag + 100, the UInt32 tag, the total size, the element count) and its
untagged elements; tag 20 alone marks an unset value.

Run as a program it echoes: every line of standard input is a typed stream in hex, answered by
one line per value it holds ("UInt32 5", "String abc", "Blob 0a0b", "Array UInt64 1 2",
"NaN") and a closing line "= <hex>" with the same values written again by this module.
"""
import struct
import sys

NAMES = {
    0: "NoType", 1: "Bool", 2: "Char8", 3: "UChar8", 5: "Int16", 6: "UInt16", 7: "Int32",
    8: "UInt32", 9: "Int64", 10: "UInt64", 13: "Float32", 16: "String", 19: "Blob", 20: "NaN",
}
TAGS = {name: tag for tag, name in NAMES.items()}
FORMATS = {1: "<B", 2: "<b", 3: "<B", 5: "<h", 6: "<H", 7: "<i", 8: "<I", 9: "<q", 10: "<Q", 13: "<f"}
# A value equal to its kind's sentinel is written as the unset marker instead.
UNSET = {7: 0x7FFFFFFF, 8: 0xFFFFFFFF, 9: 0x7FFFFFFFFFFFFFFF, 10: 0xFFFFFFFFFFFFFFFF, 13: 2147483648.0}
NOTYPE, BOOL, UINT32, STRING, BLOB, NAN, COMPRESSED = 0, 1, 8, 16, 19, 20, 22
ARRAY_OFFSET = 100


class TypedError(ValueError):
    pass


class Writer:
    def __init__(self, typed=True):
        self.typed = typed
        self.out = bytearray()

    def _tag(self, tag):
        if self.typed:
            self.out.append(tag)

    def unset(self):
        if not self.typed:
            raise TypedError("an unset value in an untyped stream")
        self.out.append(NAN)

    def notype(self):
        self._tag(NOTYPE)

    def value(self, tag, value):
        if tag in UNSET and value == UNSET[tag]:
            return self.unset()
        self._tag(tag)
        self.out += struct.pack(FORMATS[tag], int(value) if tag == BOOL else value)

    def string(self, text):
        if text is None:
            return self.unset()
        data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        self._tag(STRING)
        self.out += data.split(b"\0", 1)[0] + b"\0"

    def blob(self, data):
        self._tag(BLOB)
        self._tag(UINT32)
        self.out += struct.pack("<I", len(data)) + bytes(data)

    def array(self, tag, values):
        size = struct.calcsize(FORMATS[tag])
        self.out += bytes([tag + ARRAY_OFFSET, UINT32]) + struct.pack("<II", size * len(values), len(values))
        for v in values:
            self.out += struct.pack(FORMATS[tag], v)

    def bytes(self):
        return bytes(self.out)


class Reader:
    def __init__(self, data, typed=True):
        self.data = bytes(data)
        self.typed = typed
        self.at = 0

    def at_end(self):
        return self.at >= len(self.data)

    def next_is(self, tag):
        """Whether a value of that tag comes next (a request ends with a 0 byte of no type)."""
        return self.at < len(self.data) and self.data[self.at] == tag

    def _take(self, count):
        if self.at + count > len(self.data):
            raise TypedError("%d bytes past the end" % count)
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def _expect(self, tag):
        if not self.typed:
            return
        got = self._take(1)[0]
        if got == COMPRESSED:
            raise TypedError("a compressed section")
        if got != tag:
            raise TypedError("tag %d, expected %d" % (got, tag))

    def value(self, tag):
        self._expect(tag)
        (v,) = struct.unpack(FORMATS[tag], self._take(struct.calcsize(FORMATS[tag])))
        return bool(v) if tag == BOOL else v

    def string(self):
        self._expect(STRING)
        end = self.data.find(b"\0", self.at)
        if end < 0:
            raise TypedError("a string without its 0 byte")
        text = self.data[self.at:end]
        self.at = end + 1
        return text

    def blob(self):
        self._expect(BLOB)
        (length,) = struct.unpack("<I", self._take(4)) if not self.typed else (self.value(UINT32),)
        return self._take(length)

    def array(self, tag):
        header = self._take(10)
        if header[0] - ARRAY_OFFSET != tag:
            raise TypedError("array of tag %d, expected %d" % (header[0] - ARRAY_OFFSET, tag))
        (count,) = struct.unpack("<I", header[6:10])
        return [struct.unpack(FORMATS[tag], self._take(struct.calcsize(FORMATS[tag])))[0] for _ in range(count)]


def decode(data):
    """The values of a typed stream: (name, value) pairs; arrays as ("Array", (element name, values))."""
    reader = Reader(data)
    items = []
    while not reader.at_end():
        tag = reader.data[reader.at]
        if tag >= ARRAY_OFFSET and tag - ARRAY_OFFSET in FORMATS:
            items.append(("Array", (NAMES[tag - ARRAY_OFFSET], reader.array(tag - ARRAY_OFFSET))))
        elif tag in (NOTYPE, NAN):
            reader.at += 1
            items.append((NAMES[tag], None))
        elif tag == STRING:
            items.append(("String", reader.string()))
        elif tag == BLOB:
            items.append(("Blob", reader.blob()))
        elif tag in FORMATS:
            items.append((NAMES[tag], reader.value(tag)))
        else:
            raise TypedError("tag %d at byte %d" % (tag, reader.at))
    return items


def encode(items):
    writer = Writer()
    for name, value in items:
        if name == "Array":
            writer.array(TAGS[value[0]], value[1])
        elif name == "NaN":
            writer.unset()
        elif name == "NoType":
            writer.notype()
        elif name == "String":
            writer.string(value)
        elif name == "Blob":
            writer.blob(value)
        else:
            writer.value(TAGS[name], value)
    return writer.bytes()


def _text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def describe(name, value):
    if value is None:
        return name
    if name == "Array":
        return " ".join(["Array", value[0]] + [_text(v) for v in value[1]])
    if name == "String":
        return "String " + value.decode("latin-1")
    if name == "Blob":
        return "Blob " + value.hex()
    return name + " " + _text(value)


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        items = decode(bytes.fromhex(line))
        for name, value in items:
            print(describe(name, value))
        print("= " + encode(items).hex())
        sys.stdout.flush()


if __name__ == "__main__":
    main()
