"""The test lobby's own table of pushes: typed payloads written here, independently of the
client's writer, one per case name. The client's tests hold what each case must deliver."""
import qvtyped

BOOL, UCHAR8, UINT16, INT32, UINT32, INT64, UINT64 = 1, 3, 6, 7, 8, 9, 10


def _account(w, account_id=77, kind="steam"):
    w.value(UINT64, account_id)
    w.string(kind)


def _id_text(w, value, text):
    w.value(UINT64, value)
    w.string(text)


def _info(w, group):
    w.value(UINT64, group)
    w.value(UINT32, 1)
    w.value(UINT32, 2)
    w.value(UINT64, 3)
    w.value(BOOL, 1)
    w.value(BOOL, 0)
    w.value(UINT32, 4)


def _member(w, user):
    _id_text(w, user, "member")
    w.value(UINT32, 9)


def _item(w, item):
    for v in (item, 1, 0):
        w.value(UINT32, v)
    w.blob(b"d")
    w.value(UINT32, 0)
    w.value(INT64, 0)
    w.value(UINT16, 1)
    w.value(UINT32, 0)


def _action(w, text):
    w.value(INT32, 1)
    w.string(text)


def _group(version, info_group):
    def write(w):
        _id_text(w, 3, "m")
        w.value(UINT64, 30)
        w.value(UCHAR8, version)
        if version >= 2:
            w.value(UINT32, 6)
            _info(w, info_group)
    return write


def _pair(kind):
    def write(w):
        w.value(UCHAR8, 2 if kind == 31 else 3)
        _info(w, 1)
        _member(w, 2)
        _member(w, 3)
        if kind == 32:
            w.value(UINT32, 5)
            w.value(BOOL, 1)
    return write


def _names(w):
    _account(w)
    w.string("ctx")
    w.value(UINT32, 8)
    w.value(UINT32, 7)
    for i in range(7):
        w.string("name%d" % i)


def _lines(w):
    w.value(UCHAR8, 1)
    w.string("0123456789abcdefXYZ")
    w.value(UINT32, 3)
    for line in ("x", "y", "z"):
        w.string(line)


def _actions(w):
    w.value(UCHAR8, 1)
    _account(w)
    w.string("ctx")
    w.value(INT32, 1)
    w.value(UINT32, 2)
    _action(w, "{}")
    _action(w, '{"a":1}')


# (case name, push type, payload writer)
CASES = [
    ("4 true", 4, lambda w: _id_text(w, 5, "a")),
    ("5 name cut to 63", 5, lambda w: _id_text(w, 5, "n" * 70)),
    ("7", 7, lambda w: (_id_text(w, 1, "t"), w.value(UINT64, 2), w.blob(b"AAA"), w.value(UINT32, 4))),
    ("9 version 1 ends early", 9, _group(1, 0)),
    ("10 version 2", 10, _group(2, 31)),
    ("21 body cut to 4096", 21, lambda w: (_id_text(w, 1, "a"), w.blob(b"A" * 5000))),
    ("31", 31, _pair(31)),
    ("32", 32, _pair(32)),
    ("46 count 7 delivers 6", 46, _names),
    ("48", 48, lambda w: (_account(w), w.string("ctx"), w.value(UINT32, 8), w.value(UINT32, 2),
                          w.value(UINT32, 1), w.value(UINT32, 2))),
    ("49 items take the push's owner", 49, lambda w: (_account(w), w.string("ctx"), w.value(UINT32, 1), _item(w, 501))),
    ("52", 52, lambda w: (_account(w), w.value(UINT32, 1), w.value(UCHAR8, 4), w.value(UINT32, 900))),
    ("56 three lines", 56, _lines),
    ("57", 57, _actions),
    ("59", 59, lambda w: (w.string("a"), w.string("b"), w.value(UINT32, 0x00030004), w.value(BOOL, 1))),
    ("62", 62, lambda w: w.value(BOOL, 1)),
]


def payloads():
    """(name, typed bytes with the push type first) of every case, in table order."""
    out = []
    for name, push_type, write in CASES:
        w = qvtyped.Writer()
        w.value(UINT32, push_type)
        write(w)
        out.append((name, w.bytes()))
    return out
