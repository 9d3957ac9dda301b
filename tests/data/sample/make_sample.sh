#!/bin/sh
# Zips the XML parts of this folder into the sample package for `make demo`:
#   make_sample.sh OUT.docx
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
rm -f "$out"
cd "$here"
zip -q -X "$out" '[Content_Types].xml' _rels/.rels docProps/core.xml docProps/app.xml \
  word/document.xml word/_rels/document.xml.rels word/styles.xml word/settings.xml \
  word/fontTable.xml word/header1.xml word/footer1.xml
