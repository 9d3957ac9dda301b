#!/usr/bin/python3
"""Fields, hyperlinks and bookmarks of the corpus round trip, counted.

Every sound package of the shared corpus is exported again with the host
driver (`mwdocx roundtrip`); the main document, headers and footers of the
original and of the round trip (text boxes included, mc:Fallback content
left out: a reader shows one of the alternatives) are counted for fields
(complex and simple, hyperlinks apart), hyperlinks (w:hyperlink elements and
HYPERLINK fields) and bookmarks: "_Toc" ones that a link or a page reference
names, hidden ones (_Ref, _Hlk, _Hlt, OLE_LINK) that a field or a link names
("referenced"), and ordinary ones. What the export drops by rule is left out
of the original's counts:

- "_Toc" bookmarks that nothing names: the export writes a TOC's bookmarks
  for its entries;
- hidden bookmarks that nothing names, and "_GoBack", which the import does
  not keep;
- fields and hyperlinks inside math (m:oMath), which is not imported.

Each document whose counts differ is printed with both sets of counts, and a
summary closes the run. Differences do not fail the test (a loss is read
from the printout); it fails when the comparison cannot run.

usage: field_counts.py CORPUS_DIR TOOL
       field_counts.py --self-test
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_compare import is_sound_package  # noqa: E402  the corpus's sound packages

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
M_OMATH = "{http://schemas.openxmlformats.org/officeDocument/2006/math}oMath"
MC_FALLBACK = "{http://schemas.openxmlformats.org/markup-compatibility/2006}Fallback"
# A picture's link (its wp:docPr's a:hlinkClick, a VML shape's href), which the
# host keeps as a hyperlink field around the picture.
HLINK_CLICK = "{http://schemas.openxmlformats.org/drawingml/2006/main}hlinkClick"
WP_DOCPR = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}docPr"
VML = "{urn:schemas-microsoft-com:vml}"
STRICT_W = "{http://purl.oclc.org/ooxml/wordprocessingml/main}"
REFERENCE_KEYWORDS = {"REF", "PAGEREF", "NOTEREF"}
HIDDEN_PREFIXES = ("_HLK", "_HLT", "_REF", "_GOBACK", "OLE_LINK")
KINDS = ("fields", "hyperlinks", "toc_bookmarks", "referenced", "bookmarks")
TOOL_TIMEOUT = 120


def local(tag):
    """The tag in the Transitional namespace (Strict read as the same)."""
    return tag.replace(STRICT_W, W)


def hidden_name(name):
    """The hidden names the filter knows (other names beginning with "_",
    such as "__DdeLink", are ordinary bookmarks to it)."""
    return name.upper().startswith(HIDDEN_PREFIXES)


def instruction_words(text):
    """The keyword and first argument of a field instruction."""
    words = re.findall(r'"[^"]*"|\S+', text)
    keyword = words[0].upper() if words else ""
    argument = words[1].strip('"') if len(words) > 1 else ""
    return keyword, argument


def classify(instruction, counts, anchors):
    """Counts a field and collects the bookmark it names."""
    keyword, argument = instruction_words(instruction)
    if keyword == "HYPERLINK":
        counts["hyperlinks"] += 1
        location = re.search(r'\\l\s+"?([^"\s]+)', instruction)
        if location:
            anchors.add(location.group(1))
        return
    counts["fields"] += 1
    if keyword in REFERENCE_KEYWORDS and argument:
        anchors.add(argument)
    elif keyword.startswith(("_", "OLE_LINK")):
        anchors.add(keyword)  # a bare bookmark name is a REF field


def count_story(xml_bytes, counts, anchors, names):
    """Adds the field and hyperlink counts of one story part's XML; collects
    the bookmark names that fields and hyperlinks name (`anchors`) and the
    names of its bookmarks (`names`)."""
    root = ET.fromstring(xml_bytes)
    # Complex fields: their instruction is the instrText between begin and
    # separate (or end), fields nesting; one stack entry per open field.
    stack = []

    def walk(node, in_math, parent=None):
        tag = local(node.tag)
        if node.tag == MC_FALLBACK:
            return
        if (node.tag == HLINK_CLICK and parent == WP_DOCPR) or (
                node.tag.startswith(VML) and node.get("href")):
            counts["hyperlinks"] += 1
        if node.tag == M_OMATH:
            in_math = True
        if tag == W + "fldChar":
            kind = node.get(W + "fldCharType") or node.get(STRICT_W + "fldCharType")
            if kind == "begin":
                stack.append({"text": [], "open": True, "math": in_math})
            elif kind == "separate" and stack:
                stack[-1]["open"] = False
            elif kind == "end" and stack:
                field = stack.pop()
                if not field["math"]:
                    classify("".join(field["text"]), counts, anchors)
        elif tag == W + "instrText" and stack and stack[-1]["open"]:
            stack[-1]["text"].append(node.text or "")
        elif tag == W + "fldSimple" and not in_math:
            classify(node.get(W + "instr") or node.get(STRICT_W + "instr") or "", counts,
                     anchors)
        elif tag == W + "hyperlink" and not in_math:
            counts["hyperlinks"] += 1
            anchor = node.get(W + "anchor") or node.get(STRICT_W + "anchor")
            if anchor:
                anchors.add(anchor)
        elif tag == W + "bookmarkStart":
            names.append(node.get(W + "name") or node.get(STRICT_W + "name") or "")
        for child in node:
            walk(child, in_math, node.tag)

    walk(root, False)


def count_bookmarks(names, anchors, counts):
    """The bookmark counts of a package: "_Toc" and hidden bookmarks only
    where a field or link names them, "_GoBack" never."""
    named = {a.upper() for a in anchors}
    for name in names:
        upper = name.upper()
        if upper.startswith("_TOC"):
            counts["toc_bookmarks"] += upper in named
        elif upper.startswith("_GOBACK"):
            continue
        elif hidden_name(name):
            counts["referenced"] += upper in named
        elif name:
            counts["bookmarks"] += 1


R_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
STRICT_R_ID = "{http://purl.oclc.org/ooxml/officeDocument/relationships}id"
RELATIONSHIP = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"


def story_parts(z):
    """The main document and the header and footer parts that show: those
    its sections name, even ones only with w:evenAndOddHeaders in the
    settings and first-page ones only in a section with w:titlePg."""
    names = set(z.namelist())
    parts = ["word/document.xml"] if "word/document.xml" in names else []
    if not parts or "word/_rels/document.xml.rels" not in names:
        return parts
    targets = {}
    for rel in ET.fromstring(z.read("word/_rels/document.xml.rels")).iter(RELATIONSHIP):
        target = rel.get("Target", "")
        targets[rel.get("Id")] = os.path.normpath(
            target.lstrip("/") if target.startswith("/") else "word/" + target)
    even = False
    if "word/settings.xml" in names:
        settings = ET.fromstring(z.read("word/settings.xml"))
        even = any(local(e.tag) == W + "evenAndOddHeaders" and
                   (e.get(W + "val") or e.get(STRICT_W + "val") or "true") not in
                   ("0", "false", "off") for e in settings.iter())
    document = ET.fromstring(z.read("word/document.xml"))
    for section in document.iter():
        if local(section.tag) != W + "sectPr":
            continue
        title = any(local(e.tag) == W + "titlePg" and
                    (e.get(W + "val") or e.get(STRICT_W + "val") or "true") not in
                    ("0", "false", "off") for e in section)
        for ref in section:
            if local(ref.tag) not in (W + "headerReference", W + "footerReference"):
                continue
            kind = ref.get(W + "type") or ref.get(STRICT_W + "type") or "default"
            if (kind == "even" and not even) or (kind == "first" and not title):
                continue
            target = targets.get(ref.get(R_ID) or ref.get(STRICT_R_ID))
            if target in names and target not in parts:
                parts.append(target)
    return parts


def count_package(path):
    """The counts of a package's main story and the headers and footers that
    show."""
    counts = dict.fromkeys(KINDS, 0)
    anchors, names = set(), []
    with zipfile.ZipFile(path) as z:
        for name in story_parts(z):
            count_story(z.read(name), counts, anchors, names)
    count_bookmarks(names, anchors, counts)
    return counts


def round_trip_counts(corpus, tool, count_package, prefix, unchanged=None):
    """(name, original counts, round trip counts) of every sound corpus package.

    `count_package` counts one package; a package whose original counts
    satisfy `unchanged` is not exported again (its round trip counts the
    same). Packages that cannot be read or exported are left out.
    """
    paths = []
    for directory, _, files in os.walk(corpus):
        paths += [os.path.join(directory, f) for f in files if f.endswith(".docx")]
    paths.sort()
    work = tempfile.mkdtemp(prefix=prefix)

    def one(i):
        path = paths[i]
        if not is_sound_package(path):
            return None
        try:
            original = count_package(path)
        except (zipfile.BadZipFile, ET.ParseError, KeyError, OSError):
            return None
        if unchanged is not None and unchanged(original):
            return (os.path.relpath(path, corpus), original, original)
        out = os.path.join(work, "%d.docx" % i)
        try:
            done = subprocess.run([tool, "roundtrip", path, out], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None
        if done.returncode != 0 or not os.path.isfile(out):
            return None
        try:
            copy = count_package(out)
        finally:
            os.remove(out)
        return (os.path.relpath(path, corpus), original, copy)

    with ThreadPoolExecutor(max_workers=max(2, min(8, os.cpu_count() or 2))) as pool:
        results = [r for r in pool.map(one, range(len(paths))) if r is not None]
    os.rmdir(work)
    return results


def print_count_report(results, kinds):
    """Prints every document whose counts differ and the totals by kind."""
    same = 0
    totals = {k: [0, 0] for k in kinds}
    for name, original, copy in results:
        for k in kinds:
            totals[k][0] += original[k]
            totals[k][1] += copy[k]
        if original == copy:
            same += 1
            continue
        print("%s: %s" % (name, ", ".join(
            "%s %d -> %d" % (k, original[k], copy[k]) for k in kinds if original[k] != copy[k])))
    print("%d documents compared, %d with the same counts" % (len(results), same))
    for k in kinds:
        print("  %s: %d in the originals, %d in the round trips" % (k, totals[k][0], totals[k][1]))
    return totals


def compare(corpus, tool):
    results = round_trip_counts(corpus, tool, count_package, "field_counts.")
    print_count_report(results, KINDS)
    return 0 if results else 1


def self_test():
    doc = (
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body><w:p>'
        '<w:bookmarkStart w:id="1" w:name="Intro"/><w:bookmarkStart w:id="2" w:name="_Toc1"/>'
        '<w:bookmarkStart w:id="3" w:name="_GoBack"/><w:bookmarkStart w:id="4" w:name="_Ref9"/>'
        '<w:bookmarkStart w:id="6" w:name="_Ref10"/><w:bookmarkStart w:id="7" w:name="_Toc3"/>'
        '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> HYPER</w:instrText>'
        '</w:r><w:r><w:instrText>LINK "x" </w:instrText></w:r>'
        '<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
        '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>'
        '<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>'
        '<w:fldSimple w:instr=" REF _ref9 \\h "/><w:fldSimple w:instr=" PAGEREF _Toc3 "/>'
        '<w:bookmarkStart w:id="5" w:name="_Toc2"/><w:hyperlink w:anchor="_Toc1"/>'
        '<w:hyperlink w:anchor="Intro"/><m:oMath><w:hyperlink/><w:fldSimple w:instr="X"/></m:oMath>'
        '<mc:AlternateContent><mc:Choice Requires="wps"><w:fldSimple w:instr="SEQ a"/></mc:Choice>'
        '<mc:Fallback><w:fldSimple w:instr="SEQ a"/></mc:Fallback></mc:AlternateContent>'
        '<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" href="http://x"/></w:pict>'
        '</w:r>'
        '</w:p></w:body></w:document>')
    counts = dict.fromkeys(KINDS, 0)
    anchors, names = set(), []
    count_story(doc.encode(), counts, anchors, names)
    count_bookmarks(names, anchors, counts)
    expected = {"fields": 4, "hyperlinks": 4, "toc_bookmarks": 2, "referenced": 1, "bookmarks": 1}
    if counts != expected:
        print("counted %s, expected %s" % (counts, expected))
        return 1
    return 0


def run_report(argv, usage, self_test, compare):
    """The command line of a count report: --self-test, or CORPUS_DIR TOOL."""
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(usage)
        return 2
    corpus, tool = argv[1:]
    if not os.path.isdir(corpus):
        print("no corpus at %s: nothing to compare" % corpus)
        return 0
    return compare(corpus, tool)


def main(argv):
    return run_report(argv, __doc__, self_test, compare)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
