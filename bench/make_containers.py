#!/usr/bin/python3
"""Writes packages whose one large element sits inside another container, for
the export's peak memory: containers-sdt.docx (a table of N rows of two cells
inside a block-level content control), containers-cell.docx (the same table
inside a cell of a table of three rows), containers-rows.docx (the table's
rows each in a row-level content control), containers-comment.docx (a
comment of N paragraphs).

usage: make_containers.py DIR [N]   (N defaults to 100,000)
"""
import os
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml"


def paragraph(text):
    return f"<w:p><w:r><w:t>{text}</w:t></w:r></w:p>"


def table(rows, row_controls=False):
    out = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>'
           '<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>']
    for i in range(rows):
        row = f"<w:tr><w:tc>{paragraph(f'r{i}a')}</w:tc><w:tc>{paragraph(f'r{i}b')}</w:tc></w:tr>"
        if row_controls:
            row = f'<w:sdt><w:sdtPr><w:id w:val="{i + 5}"/></w:sdtPr><w:sdtContent>{row}</w:sdtContent></w:sdt>'
        out.append(row)
    out.append("</w:tbl>")
    return "".join(out)


def write(path, body, comments=None):
    overrides = [("/word/document.xml", f"{WML}.document.main+xml")]
    rels = ""
    if comments is not None:
        overrides.append(("/word/comments.xml", f"{WML}.comments+xml"))
        rels = (f'<Relationship Id="rId9" Type="{R}/comments" Target="comments.xml"/>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{TYPES}">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   + "".join(f'<Override PartName="{n}" ContentType="{t}"/>' for n, t in overrides)
                   + "</Types>")
        z.writestr("_rels/.rels",
                   f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}">'
                   f'<Relationship Id="rId1" Type="{R}/officeDocument" Target="word/document.xml"/>'
                   "</Relationships>")
        z.writestr("word/_rels/document.xml.rels",
                   f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}">{rels}</Relationships>')
        z.writestr("word/document.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}" xmlns:r="{R}">'
                   f"<w:body>{body}<w:sectPr/></w:body></w:document>")
        if comments is not None:
            z.writestr("word/comments.xml",
                       f'<?xml version="1.0" encoding="UTF-8"?><w:comments xmlns:w="{W}">{comments}</w:comments>')


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    os.makedirs(out, exist_ok=True)
    sdt = ('<w:sdt><w:sdtPr><w:id w:val="1"/><w:alias w:val="big"/></w:sdtPr><w:sdtContent>'
           + table(n) + paragraph("after") + "</w:sdtContent></w:sdt>")
    write(os.path.join(out, "containers-sdt.docx"), paragraph("before") + sdt + paragraph("end"))
    outer = ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>'
             '<w:tblGrid><w:gridCol w:w="5000"/></w:tblGrid>'
             f"<w:tr><w:tc>{paragraph('first')}</w:tc></w:tr>"
             f"<w:tr><w:tc>{paragraph('above')}{table(n)}{paragraph('below')}</w:tc></w:tr>"
             f"<w:tr><w:tc>{paragraph('last')}</w:tc></w:tr></w:tbl>")
    write(os.path.join(out, "containers-cell.docx"), paragraph("before") + outer + paragraph("end"))
    write(os.path.join(out, "containers-rows.docx"),
          paragraph("before") + table(n, True) + paragraph("end"))
    comment = ('<w:comment w:id="0" w:author="A" w:date="2024-01-01T00:00:00Z">'
               + "".join(paragraph(f"line {i}") for i in range(n)) + "</w:comment>")
    body = ('<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>commented</w:t></w:r>'
            '<w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>')
    write(os.path.join(out, "containers-comment.docx"), body, comment)


if __name__ == "__main__":
    main()
