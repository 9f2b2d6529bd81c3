#!/usr/bin/env python3
"""Writes the fuzz seeds of corpus/: small archives with the features the reader meets
(data descriptors, Zip64 records, links, a comment). Deterministic. The seed
encrypted.zip beside them was made once with Info-ZIP: zip -P pw encrypted.zip s.txt."""

import io
import os
import zipfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
STAMP = (2024, 3, 5, 10, 20, 30)


def entry(name, mode=0o100644):
    info = zipfile.ZipInfo(name, STAMP)
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


class Pipe:
    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        pass


def build(name, target_of=lambda buf: buf, zip64=False, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(target_of(buf), "w") as z:
        z.comment = comment
        z.writestr(entry("dir/", 0o40755), b"")
        with z.open(entry("dir/a.txt"), "w", force_zip64=zip64) as f:
            f.write(b"alpha " * 50)
        z.writestr(entry("link", 0o120777), b"dir/a.txt")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(buf.getvalue())


def main():
    os.makedirs(HERE, exist_ok=True)
    build("plain.zip", comment=b"a comment")
    build("descriptors.zip", target_of=Pipe)
    build("zip64.zip", zip64=True)


if __name__ == "__main__":
    main()
