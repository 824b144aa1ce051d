#!/usr/bin/env python3
"""Packs a data folder for the page: pack_data.py DATA_DIR OUT_FILE.

The package is gzip-compressed (the page unpacks it with the browser's
DecompressionStream): a 4-byte little-endian index size, the index (UTF-8
JSON, [[name, size], ...], names sorted), then the files' bytes in the index's
order. Only the folder's plain files are taken; its subfolders are not.
"""
import gzip
import json
import os
import struct
import sys


def main():
    data_dir, out_file = sys.argv[1], sys.argv[2]
    names = sorted(name for name in os.listdir(data_dir) if os.path.isfile(os.path.join(data_dir, name)))
    contents = []
    for name in names:
        with open(os.path.join(data_dir, name), "rb") as file:
            contents.append(file.read())
    index = json.dumps([[name, len(content)] for name, content in zip(names, contents)]).encode("utf-8")
    payload = struct.pack("<I", len(index)) + index + b"".join(contents)
    temporary = out_file + ".part"
    # mtime 0: the same folder always gives the same bytes.
    with open(temporary, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=9, mtime=0) as out:
        out.write(payload)
    os.replace(temporary, out_file)


if __name__ == "__main__":
    main()
