"""Reads the main-story paragraphs of DOCX packages with python-docx.

    python3 docx_paragraphs.py LIST OUT

LIST holds one package path a line. For each package OUT receives the line
"F <path>", then either "E <message>" when python-docx cannot open it, or one
"P <text>" line per paragraph of the document body in reading order ("T
<text>" for one in a table cell): body
paragraphs, the paragraphs of table cells (row by row, cell by cell, nested
tables in place) and of block-level content controls and custom XML. The
text of a paragraph is python-docx's run text (w:t, w:tab, w:br and w:cr,
with those of a markup-compatibility fallback inside the run) of every run that belongs to the paragraph itself, also inside hyperlinks,
simple fields, the results of complex fields (their instruction text is no
run text), insertions, smart tags, content controls and custom XML;
runs of deleted or moved-away text count with their w:delText (the import
keeps them as tracked changes), runs of text boxes do not, and of
markup-compatibility alternatives only the fallback branch is read. In OUT, characters below U+0020 and the
backslash are written as \\xHH. Fields are separated by one tab.
"""
import sys

import docx
from docx.oxml import parse_xml
from docx.oxml.ns import qn
from docx.package import Package

W_P, W_TBL, W_TR, W_TC, W_SDT, W_SDTCONTENT, W_CUSTOMXML, W_R = (
    qn("w:p"), qn("w:tbl"), qn("w:tr"), qn("w:tc"), qn("w:sdt"), qn("w:sdtContent"),
    qn("w:customXml"), qn("w:r"))
MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
SKIPPED = {qn("w:txbxContent"), qn("w:pPr"), qn("w:rPr"), "{%s}Choice" % MC_NS}
DELETED = {qn("w:del"), qn("w:moveFrom")}


def escape(text):
    out = []
    for c in text:
        if ord(c) < 0x20 or c == "\\":
            out.append("\\x%02X" % ord(c))
        else:
            out.append(c)
    return "".join(out)


MC_ALTERNATE = "{%s}AlternateContent" % MC_NS
MC_FALLBACK = "{%s}Fallback" % MC_NS
W_T, W_TAB, W_BR, W_CR, W_DELTEXT = (
    qn("w:t"), qn("w:tab"), qn("w:br"), qn("w:cr"), qn("w:delText"))


def branch_text(branch, deleted=False):
    """The text of run content in a fallback branch, read as CT_R.text reads it
    (in a deleted run, w:delText stands for w:t)."""
    text = ""
    for child in branch:
        if child.tag == (W_DELTEXT if deleted else W_T):
            text += child.text or ""
        elif child.tag == W_TAB:
            text += "\t"
        elif child.tag in (W_BR, W_CR):
            text += "\n"
    return text


def run_texts(element, out, deleted=False):
    for child in element:
        tag = child.tag
        if not isinstance(tag, str) or tag in SKIPPED:
            continue
        if tag in DELETED:
            run_texts(child, out, True)
            continue
        if tag == W_R:
            # python-docx's CT_R.text, or its deleted-text counterpart
            out.append(branch_text(child, True) if deleted else child.text)
            # python-docx does not look into markup-compatibility branches
            # inside a run; their fallback text belongs to the run.
            for fallback in child.iterchildren(MC_ALTERNATE):
                for branch in fallback.iterchildren(MC_FALLBACK):
                    out.append(branch_text(branch, deleted))
            # Runs nested below a run (text boxes excluded above) are not
            # part of this paragraph.
            continue
        if tag == W_P:
            continue
        run_texts(child, out, deleted)


def blocks(element, out, in_table=False):
    for child in element:
        tag = child.tag
        if tag == W_P:
            parts = []
            run_texts(child, parts)
            out.append((in_table, "".join(parts)))
        elif tag == W_TBL:
            for row in child.iter(W_TR):
                if row.getparent() is not child:
                    continue
                for cell in row:
                    if cell.tag == W_TC:
                        blocks(cell, out, True)
        elif tag in (W_SDT, W_SDTCONTENT, W_CUSTOMXML):
            blocks(child, out, in_table)


def body_of(path):
    """The w:body of the package's main document. python-docx opens only the
    document content type; templates and macro-enabled packages are read
    through its package layer and its XML parser instead."""
    try:
        return docx.Document(path).element.body
    except ValueError:
        part = Package.open(path).main_document_part
        return parse_xml(part.blob).body


def main():
    with open(sys.argv[1], encoding="utf-8") as listing:
        paths = [line.rstrip("\n") for line in listing if line.strip()]
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        for path in paths:
            out.write("F\t%s\n" % path)
            try:
                paragraphs = []
                blocks(body_of(path), paragraphs)
            except Exception as error:  # any failure of the reader on this file
                message = "%s: %s" % (type(error).__name__, error)
                out.write("E\t%s\n" % escape(message.splitlines()[0] if message else "?"))
                continue
            for in_table, text in paragraphs:
                out.write("%s\t%s\n" % ("T" if in_table else "P", escape(text)))


if __name__ == "__main__":
    main()
