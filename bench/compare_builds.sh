#!/usr/bin/env bash
# compare_builds.sh OLD_BUILD NEW_BUILD [DOCX...]
# Imports every package with both builds' import_dump and exports each host
# document with both builds' host driver; prints every package whose host
# document or exported package differs. Without DOCX arguments it takes the
# shared corpus and the stress packages (made by OLD_BUILD's make_stress into
# a temporary folder). Exits 1 when anything differs.
set -uo pipefail
old=$1 new=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  shared=${MWDOCX_SHARED_DIR:-$(dirname "$0")/../../shared}
  mapfile -t files < <(find "$shared/corpus" -name '*.docx' | sort)
  mkdir -p "$work/stress"; "$old/bench/make_stress" "$work/stress" 1 >/dev/null
  files+=("$work"/stress/*.docx)
fi
differ=0 count=0
for f in "${files[@]}"; do
  count=$((count + 1))
  "$old/bench/import_dump" "$f" "$work/a" >/dev/null 2>&1; ra=$?
  "$new/bench/import_dump" "$f" "$work/b" >/dev/null 2>&1; rb=$?
  if [ $ra != $rb ] || ! cmp -s "$work/a" "$work/b"; then
    echo "import differs: $f"; differ=1; continue
  fi
  [ $ra = 0 ] || continue
  "$old/tools/mwdocx/mwdocx" export "$work/a" "$work/a.docx" >/dev/null 2>&1; ea=$?
  "$new/tools/mwdocx/mwdocx" export "$work/a" "$work/b.docx" >/dev/null 2>&1; eb=$?
  if [ $ea != $eb ] || { [ $ea = 0 ] && ! cmp -s "$work/a.docx" "$work/b.docx"; }; then
    echo "export differs: $f"; differ=1
  fi
  rm -f "$work/a.docx" "$work/b.docx"
done
echo "$count packages compared"
exit $differ
