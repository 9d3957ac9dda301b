#!/usr/bin/python3
"""object_counts.py MWDOCX [DOCX...]

Compares, per document, the drawings of its main document, headers and
footers (w:drawing, w:pict, w:object, counted by what they hold) with the
host objects that the import gives (the object lines of `mwdocx dump`).
Without DOCX arguments it takes the shared corpus. Prints the documents
whose counts differ, with the parts of the difference that the import drops
by rule (charts, diagrams, ink, content parts, locked canvases, drawings
whose part is missing), and a summary line.
"""
import os
import re
import subprocess
import sys
import zipfile
import posixpath

from lxml import etree

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
V = "urn:schemas-microsoft-com:vml"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture"
WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"
WPG = "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"
WPC = "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas"
STRICT_W = "http://purl.oclc.org/ooxml/wordprocessingml/main"

# Graphic data that the import drops by rule, by the last word of its uri.
DROPPED = {
    "chart": "chart",
    "chartex": "chart",
    "diagram": "diagram",
    "lockedCanvas": "locked canvas",
    "ink": "ink",
}

OBJECT_LINE = re.compile(r"^\s*\d+: (?:\d+ bytes, )?(inline|anchored|page)\b.*\b0x80[0-9a-f]{2}\b")


def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def story_parts(z):
    """The main document part and its header and footer parts."""
    names = set(z.namelist())
    main = "word/document.xml"
    try:
        rels = etree.fromstring(z.read("_rels/.rels"))
        for rel in rels:
            if rel.get("Type", "").endswith("/officeDocument"):
                main = rel.get("Target", main).lstrip("/")
    except (KeyError, etree.XMLSyntaxError):
        pass
    parts = [main]
    base = posixpath.dirname(main)
    rels_name = posixpath.join(base, "_rels", posixpath.basename(main) + ".rels")
    if rels_name in names:
        for rel in etree.fromstring(z.read(rels_name)):
            kind = rel.get("Type", "")
            if kind.endswith("/header") or kind.endswith("/footer"):
                target = posixpath.normpath(posixpath.join(base, rel.get("Target", "")))
                if target in names:
                    parts.append(target)
    return [p for p in parts if p in names]


# The namespaces a Choice may require to be read (the import's own list).
REQUIRABLE = ("wordprocessingShape", "wordprocessingGroup", "wordprocessingCanvas",
              "wordprocessingDrawing", "urn:schemas-microsoft-com:vml")


def resolve_alternate_content(root):
    """Keeps, in every mc:AlternateContent, what the import reads: the first
    Choice that requires a namespace it understands, else the Fallback."""
    for ac in list(root.iter("{%s}AlternateContent" % MC)):
        chosen = None
        for child in ac:
            if local(child.tag) == "Choice":
                uri = child.nsmap.get(child.get("Requires", ""), "")
                if chosen is None and uri.endswith(REQUIRABLE):
                    chosen = child
            elif local(child.tag) == "Fallback" and chosen is None:
                chosen = child
        for child in list(ac):
            if child is not chosen:
                ac.remove(child)


def add(counts, key, n=1):
    counts[key] = counts.get(key, 0) + n


def count_drawing(el, counts, key):
    data = next((d for d in el.iter() if local(d.tag) == "graphicData"), None)
    if data is None:
        add(counts, "dropped no graphic")
        return
    word = data.get("uri", "").rstrip("/").rsplit("/", 1)[-1]
    if word in DROPPED:
        add(counts, "dropped " + DROPPED[word])
    elif word in ("picture", "wordprocessingShape"):
        add(counts, key)
    elif word in ("wordprocessingGroup", "wordprocessingCanvas"):
        # A group gives one object per picture, text box or shape inside it;
        # a canvas keeps its shapes together in one drawing.
        leaves = [d for d in data.iter() if isinstance(d.tag, str) and
                  d.tag in ("{%s}pic" % PIC, "{%s}wsp" % WPS)]
        pictures = sum(1 for d in leaves if d.tag == "{%s}pic" % PIC)
        shapes = len(leaves) - pictures
        if word == "wordprocessingCanvas":
            add(counts, key, pictures + (1 if shapes else 0))
        else:
            add(counts, key, len(leaves))
    else:
        add(counts, "dropped " + (word or "unknown graphic"))


ZERO_SIZE = re.compile(r"(?:^|;)\s*(?:width|height)\s*:\s*0(?:\.0*)?(?:pt|in|px)?\s*(?:;|$)")


def vml_dropped(el):
    """Why the VML of a w:pict or w:object gives no object by rule, or None."""
    if len(el) == 0:
        return "dropped empty " + local(el.tag)
    shapes = [c for c in el if isinstance(c.tag, str) and c.tag.startswith("{%s}" % V)
              and local(c.tag) != "shapetype"]
    if not shapes:
        return None
    if all(local(c.tag) in ("line", "polyline", "arc", "curve") for c in shapes):
        return "dropped VML line"
    if all(ZERO_SIZE.search(c.get("style", "")) for c in shapes):
        return "dropped VML shape without size"
    # Only pictures, embedded objects and text boxes become host objects.
    if not any(local(d.tag) in ("imagedata", "textbox", "OLEObject", "signatureline")
               for d in el.iter() if isinstance(d.tag, str)):
        return "dropped VML shape without picture or text"
    return None


def count_drawings(root, counts):
    """Adds the kept objects of one part (those inside text boxes apart) and
    the dropped ones to counts."""
    resolve_alternate_content(root)
    stack = [(root, False)]
    while stack:
        el, inBox = stack.pop()
        name = local(el.tag)
        ns = el.tag.split("}")[0][1:] if isinstance(el.tag, str) and "}" in el.tag else ""
        if ns in (W, STRICT_W) and name == "drawing":
            count_drawing(el, counts, "in text boxes" if inBox else "kept")
        elif ns in (W, STRICT_W) and name in ("pict", "object"):
            dropped = vml_dropped(el)
            add(counts, dropped or ("in text boxes" if inBox else "kept"))
        inBox = inBox or name in ("txbxContent",)
        stack.extend((child, inBox) for child in reversed(el))


def host_objects(mwdocx, path):
    out = subprocess.run([mwdocx, "dump", path], capture_output=True, timeout=120)
    if out.returncode != 0:
        return None
    text = out.stdout.decode("utf-8", "replace")
    return sum(1 for line in text.splitlines() if OBJECT_LINE.match(line))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    mwdocx = sys.argv[1]
    files = sys.argv[2:]
    if not files:
        shared = os.environ.get("MWDOCX_SHARED_DIR",
                                os.path.join(os.path.dirname(__file__), "..", "..", "shared"))
        for top, _, names in os.walk(os.path.join(shared, "corpus")):
            files += [os.path.join(top, n) for n in names if n.endswith(".docx")]
        files.sort()
    totals = {"documents": 0, "with drawings": 0, "differ": 0, "kept": 0, "host": 0}
    for path in files:
        counts = {}
        try:
            with zipfile.ZipFile(path) as z:
                for part in story_parts(z):
                    try:
                        count_drawings(etree.fromstring(z.read(part)), counts)
                    except etree.XMLSyntaxError:
                        counts["unreadable part"] = counts.get("unreadable part", 0) + 1
        except (zipfile.BadZipFile, OSError):
            continue
        totals["documents"] += 1
        if not counts:
            continue
        totals["with drawings"] += 1
        host = host_objects(mwdocx, path)
        kept = counts.get("kept", 0)
        totals["kept"] += kept
        totals["host"] += host or 0
        if host != kept:
            totals["differ"] += 1
            dropped = ", ".join("%s %d" % (k, v) for k, v in sorted(counts.items()) if k != "kept")
            print("%s: %s host objects, %d expected%s" % (
                os.path.relpath(path), "no" if host is None else host, kept,
                " (" + dropped + ")" if dropped else ""))
    print("%(documents)d documents, %(with drawings)d with drawings, %(kept)d objects expected, "
          "%(host)d host objects, %(differ)d documents differ" % totals)
    return 0


if __name__ == "__main__":
    sys.exit(main())
