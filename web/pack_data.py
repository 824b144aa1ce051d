#!/usr/bin/env python3
"""Packs a data folder for the page: pack_data.py DATA_DIR OUT_FILE [SKIP...].

The package is gzip-compressed (by zopfli where it is installed; the page
unpacks it with the browser's DecompressionStream): a 4-byte little-endian index size, the index (UTF-8
JSON, [[name, size], ...], names sorted), then the files' stored bytes in the
index's order. Only the folder's plain files are taken, but for the SKIP
names; its subfolders are not.

An uncompressed TGA picture is stored with its rows filtered as PNG filters
them (each row: a filter type byte 0-4, then the row's bytes as differences
from their neighbours), which gzip compresses far better than the raw
pixels (each row by PNG's heuristic, or all by one filter, whichever
compresses best); its entry is then [name, stored size, "rows", header bytes, row
bytes, bytes per pixel, rows]: the header is stored as it is, then the
filtered rows, then the rest of the file as it is. The page undoes the
filter, so the program reads the very same bytes as on the desktop.
"""
import gzip
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib


def paeth(left, up, corner):
    guess = left + up - corner
    to_left, to_up, to_corner = abs(guess - left), abs(guess - up), abs(guess - corner)
    if to_left <= to_up and to_left <= to_corner:
        return left
    return up if to_up <= to_corner else corner


def filter_row(row, previous, step):
    """The row under each of PNG's five filters: [(type, bytes)] by type."""
    size = len(row)
    lefts = bytes(step) + row[:size - step]
    corners = bytes(step) + previous[:size - step]
    candidates = [
        (0, row),
        (1, bytes((a - b) & 255 for a, b in zip(row, lefts))),
        (2, bytes((a - b) & 255 for a, b in zip(row, previous))),
        (3, bytes((a - ((b + c) >> 1)) & 255 for a, b, c in zip(row, lefts, previous))),
        (4, bytes((a - paeth(b, c, d)) & 255 for a, b, c, d in zip(row, lefts, previous, corners))),
    ]
    return candidates


def smallest_differences(candidates):
    """PNG's own heuristic: the filtered row whose bytes are smallest as signed differences."""
    return min(candidates, key=lambda candidate: sum(v if v < 128 else 256 - v for v in candidate[1]))


def tga_rows(content):
    """(header bytes, row bytes, bytes per pixel, rows) of an uncompressed
    true-colour or grey TGA without a colour map; None for any other file."""
    if len(content) < 18:
        return None
    id_size, map_type, kind = content[0], content[1], content[2]
    width, height, bits = struct.unpack("<HHB", content[12:17])
    if map_type != 0 or kind not in (2, 3) or bits not in (8, 24, 32) or width == 0 or height == 0:
        return None
    header = 18 + id_size
    step = bits // 8
    if header + width * height * step > len(content):
        return None
    return header, width * step, step, height


def store(name, content, only=None):
    """(index entry, stored bytes) of one file. A picture's rows are filtered
    each by PNG's heuristic, or all by one filter, whichever compresses
    best; `only`: all by that filter (for tests)."""
    rows = tga_rows(content) if name.lower().endswith(".tga") else None
    if rows is None:
        return [name, len(content)], content
    header, row_bytes, step, height = rows
    choices = ["heuristic"] + list(range(5)) if only is None else [only]
    streams = {choice: [content[:header]] for choice in choices}
    previous = bytes(row_bytes)
    for y in range(height):
        row = content[header + y * row_bytes:header + (y + 1) * row_bytes]
        candidates = filter_row(row, previous, step)
        for choice in choices:
            kind, filtered = smallest_differences(candidates) if choice == "heuristic" else candidates[choice]
            streams[choice] += [bytes([kind]), filtered]
        previous = row
    rest = content[header + height * row_bytes:]
    stored = min((b"".join(stream + [rest]) for stream in streams.values()),
                 key=lambda candidate: len(zlib.compress(candidate, 9)))
    return [name, len(stored), "rows", header, row_bytes, step, height], stored


def main():
    data_dir, out_file, skip = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    names = sorted(name for name in os.listdir(data_dir)
                   if os.path.isfile(os.path.join(data_dir, name)) and name not in skip)
    entries, contents = [], []
    for name in names:
        with open(os.path.join(data_dir, name), "rb") as file:
            entry, stored = store(name, file.read())
        entries.append(entry)
        contents.append(stored)
    index = json.dumps(entries).encode("utf-8")
    payload = struct.pack("<I", len(index)) + index + b"".join(contents)
    temporary = out_file + ".part"
    with open(temporary, "wb") as out:
        out.write(compress(payload, out_file + ".payload"))
    os.replace(temporary, out_file)


def compress(payload, scratch):
    """gzip's format, by zopfli where it is installed (a twentieth smaller,
    some seconds a megabyte), else by gzip's own best. Either way the same
    folder always gives the same bytes (mtime 0)."""
    if shutil.which("zopfli") is None:
        return gzip.compress(payload, compresslevel=9, mtime=0)
    with open(scratch, "wb") as out:
        out.write(payload)
    try:
        return subprocess.run(["zopfli", "--i1", "-c", scratch], check=True, stdout=subprocess.PIPE).stdout
    finally:
        os.remove(scratch)


if __name__ == "__main__":
    main()
