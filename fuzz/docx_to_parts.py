#!/usr/bin/env python3
"""Writes DOCX packages in the parts form that fuzz_import reads (fuzz_parts.h):
"@@NAME" lines, each followed by the entry's bytes. Only XML and relationship
entries are kept (pictures and other binaries add nothing for the readers).

usage: docx_to_parts.py OUT_DIR MAX_BYTES FILE.docx...
Packages whose parts form exceeds MAX_BYTES are left out."""
import os
import sys
import zipfile


def parts_form(path):
    out = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if not info.filename.endswith((".xml", ".rels")):
                continue
            out.append(b"@@" + info.filename.encode("utf-8") + b"\n" + z.read(info))
    return b"\n".join(out)


def main():
    out_dir, limit, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    written = 0
    for f in files:
        try:
            data = parts_form(f)
        except (zipfile.BadZipFile, KeyError, OSError, RuntimeError, ValueError):
            continue
        if not data or len(data) > limit:
            continue
        name = os.path.basename(os.path.dirname(f)) + "_" + os.path.basename(f) + ".parts"
        with open(os.path.join(out_dir, name), "wb") as o:
            o.write(data)
        written += 1
    print(f"{written} packages written to {out_dir}")


if __name__ == "__main__":
    main()
