#!/usr/bin/python3
"""Objects of the corpus round trip, counted.

Every sound package of the shared corpus is exported again with the host
driver (`mwdocx roundtrip`). In the main document and the headers and
footers that show, the original and the round trip are counted for
w:drawing, w:pict and w:object elements (inside mc:AlternateContent only
the first mc:Choice counts: a reader that knows it shows nothing else), and
the media and embedding parts those stories use are compared by their bytes
(SHA-256): how many distinct ones each package has, and how many of the
original's the round trip lacks. An embedding that is a compound file is
compared by its streams, without the cached presentations ("\\x02OlePres"),
which the import writes anew from the object's picture. python-docx's
`len(doc.inline_shapes)` is compared too, where python-docx opens the
original (it does not open Strict packages).

The export writes some objects in another form than the original held them:
text boxes as VML (w:pict), VML pictures as DrawingML (w:drawing), an
embedded object whose embedding the import cannot keep as its picture. So a
document differs when its total of objects (w:drawing + w:pict + w:object)
differs; the kinds are printed as they are.

What the import drops by rule is counted apart in the original, under
"dropped": drawings whose graphic is a chart, a diagram (SmartArt), ink or
a content part, and VML that is only a line, polyline, arc or curve. These
are left out of the original's w:drawing and w:pict counts, and their media
out of its media.

Each document whose counts differ is printed with both sets of counts, and a
summary closes the run. Differences do not fail the test (a loss is read
from the printout); it fails when the comparison cannot run.

usage: object_counts.py CORPUS_DIR TOOL
       object_counts.py --self-test
"""

import hashlib
import os
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from field_counts import round_trip_counts, run_report, story_parts  # noqa: E402

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
STRICT_W = "{http://purl.oclc.org/ooxml/wordprocessingml/main}"
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
A_GRAPHIC_DATA = ("{http://schemas.openxmlformats.org/drawingml/2006/main}graphicData",
                  "{http://purl.oclc.org/ooxml/drawingml/main}graphicData")
V = "{urn:schemas-microsoft-com:vml}"
RELATIONSHIP = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"
R_NAMESPACES = ("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}",
                "{http://purl.oclc.org/ooxml/officeDocument/relationships}")
# Graphic data the import drops by rule: charts, diagrams, ink, content parts.
DROPPED_URIS = ("/chart", "/diagram", "/ink", "contentPart", "/chartex")
# VML shapes the import skips.
DROPPED_VML = {V + "line", V + "polyline", V + "arc", V + "curve"}
VML_SHAPES = {V + "shape", V + "rect", V + "roundrect", V + "oval", V + "group", V + "image"}
MEDIA_TYPES = ("/image",)
EMBEDDING_TYPES = ("/oleObject", "/package")
KINDS = ("drawing", "pict", "object", "media", "embeddings", "inline_shapes")
# What decides whether a document keeps its objects.
COMPARED = ("objects", "media", "embeddings", "inline_shapes")


def local(tag):
    """The tag in the Transitional namespace (Strict read as the same)."""
    return tag.replace(STRICT_W, W)


def relationship_ids(node):
    """The relationship ids an element names (r:embed, r:link, r:id, ...)."""
    ids = []
    for name, value in node.attrib.items():
        if name.startswith(R_NAMESPACES):
            ids.append(value)
    return ids


def dropped_graphic(drawing):
    """True when a w:drawing's graphic is one the import drops by rule."""
    for data in drawing.iter():
        if data.tag in A_GRAPHIC_DATA:
            uri = data.get("uri", "")
            return any(marker in uri for marker in DROPPED_URIS)
    return False


def dropped_pict(pict):
    """True when a w:pict holds only VML the import skips."""
    shapes = [e for e in pict if e.tag in VML_SHAPES or e.tag in DROPPED_VML]
    return bool(shapes) and all(e.tag in DROPPED_VML for e in shapes)


def count_story(xml_bytes, counts, used, dropped_ids):
    """Adds the object counts of one story part; collects the relationship
    ids its kept objects name (`used`) and those of dropped ones."""
    root = ET.fromstring(xml_bytes)

    def collect(node, into):
        for e in node.iter():
            into.update(relationship_ids(e))

    def walk(node):
        tag = local(node.tag)
        if node.tag == MC + "AlternateContent":
            choice = next((c for c in node if c.tag == MC + "Choice"), None)
            if choice is None:
                choice = next((c for c in node if c.tag == MC + "Fallback"), None)
            if choice is not None:
                for child in choice:
                    walk(child)
            return
        if tag == W + "drawing":
            if dropped_graphic(node):
                counts["dropped"] += 1
                collect(node, dropped_ids)
                return
            counts["drawing"] += 1
        elif tag == W + "pict":
            if dropped_pict(node):
                counts["dropped"] += 1
                collect(node, dropped_ids)
                return
            counts["pict"] += 1
        elif tag == W + "object":
            counts["object"] += 1
        used.update(relationship_ids(node))
        for child in node:
            walk(child)

    walk(root)


def targets(z, part):
    """The internal relationships of a part: id -> (type, target part name)."""
    folder, name = posixpath.split(part)
    rels = posixpath.join(folder, "_rels", name + ".rels")
    out = {}
    if rels not in z.namelist():
        return out
    for rel in ET.fromstring(z.read(rels)).iter(RELATIONSHIP):
        if rel.get("TargetMode") == "External":
            continue
        target = rel.get("Target", "")
        path = target.lstrip("/") if target.startswith("/") else posixpath.normpath(
            posixpath.join(folder, target))
        out[rel.get("Id")] = (rel.get("Type", ""), path)
    return out


def content_hash(data, embedding):
    """The hash of a part's bytes; of an embedding that is a compound file,
    the hash of its streams but the cached presentations."""
    if embedding and data.startswith(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"):
        try:
            import olefile
            with olefile.OleFileIO(data) as ole:
                digest = hashlib.sha256(str(ole.root.clsid).encode())
                for path in sorted(ole.listdir()):
                    if path[-1].startswith("\x02OlePres"):
                        continue
                    digest.update("/".join(path).encode("utf-8") + b"\0")
                    digest.update(ole.openstream(path).read())
                return digest.hexdigest()
        except Exception:  # noqa: BLE001  a damaged compound file is compared by its bytes
            pass
    return hashlib.sha256(data).hexdigest()


def hashes(z, names, embedding=False):
    out = set()
    for name in names:
        if name in z.namelist():
            out.add(content_hash(z.read(name), embedding))
    return out


def count_package(path):
    """The counts of a package's stories that show, and the byte hashes of
    the media and embedding parts their kept objects use."""
    counts = dict.fromkeys(KINDS, 0)
    counts["dropped"] = 0
    media, embeddings = set(), set()
    with zipfile.ZipFile(path) as z:
        for part in story_parts(z):
            used, dropped_ids = set(), set()
            count_story(z.read(part), counts, used, dropped_ids)
            rels = targets(z, part)
            for rid in used:
                kind, target = rels.get(rid, ("", ""))
                if kind.endswith(MEDIA_TYPES):
                    media.add(target)
                elif kind.endswith(EMBEDDING_TYPES):
                    embeddings.add(target)
        media_hashes = hashes(z, media)
        embedding_hashes = hashes(z, embeddings, embedding=True)
    counts["objects"] = counts["drawing"] + counts["pict"] + counts["object"]
    counts["media"] = len(media_hashes)
    counts["embeddings"] = len(embedding_hashes)
    counts["inline_shapes"] = inline_shapes(path)
    return counts, media_hashes, embedding_hashes


def inline_shapes(path):
    """python-docx's count of the main story's inline shapes, -1 when it
    cannot open the package."""
    try:
        import docx  # python-docx
        return len(docx.Document(path).inline_shapes)
    except Exception:  # noqa: BLE001  any failure to open is reported as -1
        return -1


def compare(corpus, tool):
    return report(round_trip_counts(corpus, tool, count_package, "object_counts."))


def report(results):
    same = 0
    totals = {k: [0, 0] for k in KINDS}
    dropped = 0
    lost = {"media": 0, "embeddings": 0}
    for name, (original, media, embeddings), (copy, copy_media, copy_embeddings) in results:
        dropped += original["dropped"]
        for k in KINDS:
            if k == "inline_shapes" and original[k] < 0:
                continue
            totals[k][0] += original[k]
            totals[k][1] += copy[k]
        missing = {"media": len(media - copy_media),
                   "embeddings": len(embeddings - copy_embeddings)}
        for k in missing:
            lost[k] += missing[k]
        differs = [k for k in COMPARED if original[k] != copy[k] and
                   not (k == "inline_shapes" and original[k] < 0)]
        if not differs and not any(missing.values()):
            same += 1
            continue
        notes = ["%s %d -> %d" % (k, original[k], copy[k]) for k in KINDS
                 if original[k] != copy[k] and not (k == "inline_shapes" and original[k] < 0)]
        notes += ["%d %s not kept equal" % (n, k) for k, n in missing.items() if n]
        if original["dropped"]:
            notes.append("%d dropped by rule" % original["dropped"])
        print("%s: %s" % (name, ", ".join(notes)))
    print("%d documents compared, %d with the same objects and bytes" % (len(results), same))
    for k in KINDS:
        print("  %s: %d in the originals, %d in the round trips" % (k, totals[k][0], totals[k][1]))
    print("  dropped by rule (charts, diagrams, ink, content parts, VML lines): %d" % dropped)
    for k, n in lost.items():
        print("  %s of the originals without an equal part in the round trip: %d" % (k, n))
    return 0 if results else 1


def self_test():
    doc = (
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
        'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">'
        '<w:body><w:p><w:r>'
        '<w:drawing><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/'
        '2006/picture"><a:blip r:embed="rId1"/></a:graphicData></a:graphic></w:drawing>'
        '<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><a:graphic><a:graphicData '
        'uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"/></a:graphic>'
        '</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:imagedata r:id="rId9"/>'
        '</v:shape></w:pict></mc:Fallback></mc:AlternateContent>'
        '<w:drawing><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/'
        '2006/chart"><a:blip r:embed="rId2"/></a:graphicData></a:graphic></w:drawing>'
        '<w:pict><v:line/></w:pict>'
        '<w:object><v:shape><v:imagedata r:id="rId3"/></v:shape><o:OLEObject r:id="rId4"/>'
        '</w:object></w:r></w:p></w:body></w:document>')
    counts = dict.fromkeys(KINDS, 0)
    counts["dropped"] = 0
    used, dropped_ids = set(), set()
    count_story(doc.encode(), counts, used, dropped_ids)
    expected = {"drawing": 2, "pict": 0, "object": 1, "dropped": 2}
    got = {k: counts[k] for k in expected}
    if got != expected or used != {"rId1", "rId3", "rId4"} or dropped_ids != {"rId2"}:
        print("counted %s, ids %s and %s; expected %s" % (got, sorted(used), sorted(dropped_ids),
                                                         expected))
        return 1
    return 0


def main(argv):
    return run_report(argv, __doc__, self_test, compare)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
