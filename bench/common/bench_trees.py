"""The trees the benchmarks pack and read: made once below a work folder from a fixed seed,
so that every run and every tool sees the same files."""

import os
import random
import shutil


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def source_text(rng, size):
    words = ["int", "return", "const", "auto", "std::string", "if", "else", "for", "while",
             "archive", "entry", "folder", "backup", "task", "schedule", "=", "==", "{", "}",
             "(", ")", ";", "//", "0", "1", "42", "name", "size", "offset", "buffer"]
    lines = []
    total = 0
    while total < size:
        line = "    " * rng.randint(0, 3) + " ".join(rng.choices(words, k=rng.randint(2, 12)))
        lines.append(line)
        total += len(line) + 1
    return ("\n".join(lines) + "\n").encode()[:size]


def text_source(rng):
    """Source-like text of a given size; sliced from one block for speed, at offsets that
    vary so that files differ."""
    chunk = source_text(rng, 4 << 20)
    def text(size):
        start = rng.randrange(0, len(chunk) - size) if size < len(chunk) else 0
        return (chunk * (size // len(chunk) + 1))[start:start + size]
    return text


def build_mixed(root, rng):
    """Source-like text, many small files, already-compressed data and a few large files."""
    text = text_source(rng)
    for i in range(4000):  # ~80 MB of source files
        write(f"{root}/src/mod{i % 40}/file{i}.cpp", text(rng.randint(2000, 38000)))
    for i in range(20000):  # ~20 MB of small files
        write(f"{root}/small/d{i % 200}/f{i}.txt", text(rng.randint(100, 1900)))
    for i in range(40):  # ~40 MB that does not compress
        write(f"{root}/media/img{i}.jpg", os.urandom(1 << 20))
    for i in range(3):  # ~75 MB in large files
        write(f"{root}/large/log{i}.txt", text(25 << 20))


def build_source(root, rng):
    """A source tree: ~100 MB of text in 8,000 files of 1 to 40 KB in 200 folders."""
    text = text_source(rng)
    for i in range(8000):
        write(f"{root}/lib{i % 20}/mod{i % 200}/unit{i}.cpp", text(rng.randint(1000, 40000)))


def build_media(root, rng):
    """Photos and films: ~200 MB that does not compress, in files of 2 to 48 MB."""
    for i in range(24):
        write(f"{root}/photos/img{i}.jpg", rng.randbytes(2 << 20))
    for i in range(3):
        write(f"{root}/films/clip{i}.mp4", rng.randbytes(48 << 20))


def build_tiny(root, rng):
    """100,000 tiny files of 20 to 300 bytes in 500 folders."""
    text = text_source(rng)
    for i in range(100000):
        write(f"{root}/d{i % 500}/f{i}.txt", text(rng.randint(20, 300)))


# The trees the benchmarks run on, by name; "mixed" is the default.
TREES = {"mixed": build_mixed, "source": build_source, "media": build_media, "tiny": build_tiny}


def build_tree(work, name):
    """Makes the named tree below work once (folder "tree" for mixed); returns its path."""
    root = os.path.join(work, "tree" if name == "mixed" else name)
    marker = os.path.join(root, ".complete")
    if not os.path.exists(marker):
        shutil.rmtree(root, ignore_errors=True)
        TREES[name](root, random.Random(2024))
        write(marker, b"")
    return root
