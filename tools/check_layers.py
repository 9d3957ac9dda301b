#!/usr/bin/env python3
"""Checks the include layering of the library sources.

Layers, lowest first: platform; common; xml and protection; host and
package; import and export. A file under src/LAYER/ may include headers of
its own layer and of the layers below it. Folders that share a rank never
include each other (import and export, xml and protection, host and package).
Headers of the public interface (include/mwdocx/) may be included anywhere.

Also checked: no two headers of one layer share a file name; two headers of
one name in one layer are almost always one header kept twice.

usage: check_layers.py [SRC_DIR]   (default: src/ beside this script's folder)
Prints each offence as file:line and exits 1 when there is one, else 0.
"""

import os
import re
import sys

# Rank of each top-level folder of src/; folders of one rank are peers.
RANKS = {
    "platform": 0,
    "common": 1,
    "xml": 2,
    "protection": 2,
    "host": 3,
    "package": 3,
    "import": 4,
    "export": 4,
}

# Include roots outside src/ that every layer may use.
PUBLIC_ROOTS = {"mwdocx"}

SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relative_path):
    """The top-level folder of a path relative to src/, or None."""
    head = relative_path.replace(os.sep, "/").split("/", 1)[0]
    return head if head in RANKS else None


def included_root(target, including_dir, src_dir):
    """The src/ folder an include names: its first component, or for a
    name without a known folder, the folder it resolves to beside the
    including file."""
    first = target.split("/", 1)[0]
    if first in RANKS or first in PUBLIC_ROOTS:
        return first
    beside = os.path.normpath(os.path.join(including_dir, target))
    relative = os.path.relpath(beside, src_dir)
    if not relative.startswith(".."):
        layer = layer_of(relative)
        if layer is not None:
            return layer
    return None


def check_includes(src_dir):
    offences = []
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src_dir)
            own = layer_of(relative)
            if own is None:
                offences.append("%s:1: file outside every layer" % relative)
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    other = included_root(target, root, src_dir)
                    if other in PUBLIC_ROOTS or other == own:
                        continue
                    if other is None:
                        reason = "includes %s, a header of no layer" % target
                    elif RANKS[other] > RANKS[own]:
                        reason = "includes %s from the higher layer %s" % (target, other)
                    elif RANKS[other] == RANKS[own]:
                        reason = "includes %s from its peer layer %s" % (target, other)
                    else:
                        continue
                    offences.append("%s:%d: %s (layer %s)" % (relative, number, reason, own))
    return offences


def check_header_names(src_dir):
    offences = []
    seen = {}
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".h"):
                continue
            relative = os.path.relpath(os.path.join(root, name), src_dir)
            key = (layer_of(relative), name)
            if key in seen:
                offences.append(
                    "%s:1: header name also used by %s in layer %s" % (relative, seen[key], key[0])
                )
            else:
                seen[key] = relative
    return offences


def main(argv):
    if len(argv) > 2:
        print("usage: check_layers.py [SRC_DIR]", file=sys.stderr)
        return 2
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src")
    src_dir = os.path.abspath(argv[1] if len(argv) == 2 else default)
    if not os.path.isdir(src_dir):
        print("check_layers: no folder %s" % src_dir, file=sys.stderr)
        return 2
    offences = check_includes(src_dir) + check_header_names(src_dir)
    for line in offences:
        print(os.path.join("src", line))
    if offences:
        print("check_layers: %d offence(s)" % len(offences))
        return 1
    print("check_layers: layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
