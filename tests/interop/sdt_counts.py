#!/usr/bin/python3
"""Content controls (w:sdt) of the corpus round trip, counted.

Every sound package of the shared corpus is exported again with the host
driver (`mwdocx roundtrip`); the main document, headers and footers that show
(as field_counts.py finds them) of the original and of the round trip are
counted for w:sdt by the level they stand at (run: inside a w:p; row: a child
of w:tbl; cell: a child of w:tr; block: elsewhere) and apart from those the
controls nested in another control, and those inside drawings and text boxes.

Left out of the original's counts, as the host cannot keep them:
- a w:sdt without w:sdtPr and w:sdtEndPr, whose content alone is written;
- a w:sdt inside math (m:oMath), which is not imported;
- the fallback of markup compatibility (mc:Fallback), which repeats its
  choice.

Each document whose counts differ is printed with both sets of counts, and a
summary closes the run. Differences do not fail the test (a loss is read
from the printout); it fails when the comparison cannot run.

usage: sdt_counts.py CORPUS_DIR TOOL
       sdt_counts.py --self-test
"""

import os
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from field_counts import (M_OMATH, W, local, print_count_report,  # noqa: E402
                          round_trip_counts, run_report, story_parts)

KINDS = ("run", "block", "cell", "row", "nested", "in_drawing")
DRAWING_TAGS = {W + "drawing", W + "pict", W + "object", W + "txbxContent"}
# The fallback of markup compatibility repeats its choice (a text box as VML).
MC_FALLBACK = "{http://schemas.openxmlformats.org/markup-compatibility/2006}Fallback"


def count_story(xml_bytes, counts):
    """Adds the w:sdt counts of one story part's XML."""
    root = ET.fromstring(xml_bytes)

    def walk(node, parent_tag, in_sdt, in_drawing, in_math):
        tag = local(node.tag)
        if node.tag == MC_FALLBACK:
            return
        if node.tag == M_OMATH:
            in_math = True
        if tag in DRAWING_TAGS:
            in_drawing = True
        if tag == W + "sdt" and not in_math:
            children = {local(c.tag) for c in node}
            if children & {W + "sdtPr", W + "sdtEndPr"}:
                if in_drawing:
                    counts["in_drawing"] += 1
                elif in_sdt:
                    counts["nested"] += 1
                elif parent_tag == W + "p":
                    counts["run"] += 1
                elif parent_tag == W + "tbl":
                    counts["row"] += 1
                elif parent_tag == W + "tr":
                    counts["cell"] += 1
                else:
                    counts["block"] += 1
                in_sdt = True
        # The level of a control is that of the element the w:sdtContent of
        # the controls around it stands in.
        inner_parent = parent_tag if tag in (W + "sdt", W + "sdtContent") else tag
        if tag in (W + "hyperlink", W + "smartTag", W + "customXml", W + "ins", W + "del",
                   W + "fldSimple") and parent_tag == W + "p":
            inner_parent = W + "p"
        for child in node:
            walk(child, inner_parent, in_sdt, in_drawing, in_math)

    walk(root, None, False, False, False)


def count_package(path):
    counts = dict.fromkeys(KINDS, 0)
    with zipfile.ZipFile(path) as z:
        for name in story_parts(z):
            count_story(z.read(name), counts)
    return counts


def compare(corpus, tool):
    results = round_trip_counts(corpus, tool, count_package, "sdt_counts.",
                                unchanged=lambda counts: not any(counts.values()))
    totals = print_count_report(results, KINDS)
    print("  all: %d in the originals, %d in the round trips" %
          (sum(t[0] for t in totals.values()), sum(t[1] for t in totals.values())))
    return 0 if results else 1


def self_test():
    sdt = '<w:sdt><w:sdtPr/><w:sdtContent>%s</w:sdtContent></w:sdt>'
    doc = (
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><w:body>' +
        sdt % ('<w:p>' + sdt % '<w:r/>' + '</w:p>') +
        '<w:p><w:hyperlink>' + sdt % '<w:r/>' + '</w:hyperlink>'
        '<m:oMath>' + sdt % '' + '</m:oMath></w:p>'
        '<w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt>'
        '<w:tbl>' + sdt % ('<w:tr>' + sdt % '<w:tc><w:p/></w:tc>' + '</w:tr>') +
        '<w:tr>' + sdt % '<w:tc><w:p/></w:tc>' + '</w:tr></w:tbl>'
        '<w:p><w:r><w:drawing><w:txbxContent>' + sdt % '<w:p/>' +
        '</w:txbxContent></w:drawing></w:r></w:p>'
        '</w:body></w:document>')
    counts = dict.fromkeys(KINDS, 0)
    count_story(doc.encode(), counts)
    expected = {"run": 1, "block": 1, "cell": 1, "row": 1, "nested": 2, "in_drawing": 1}
    if counts != expected:
        print("counted %s, expected %s" % (counts, expected))
        return 1
    return 0


def main(argv):
    return run_report(argv, __doc__, self_test, compare)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
