#!/usr/bin/python3
"""Rendered comparison of the corpus round trip.

Every sound package of the shared corpus is exported again with the host
driver (`mwdocx roundtrip`); LibreOffice renders the original and the round
trip to PDF, pdftoppm rasterises their first pages at a low resolution, and
the share of ink pixels that differ between the two is the document's figure
(0 = the same ink, 1 = no ink in common). Documents that LibreOffice cannot
render, and round trips that fail (the corpus round trip test reports those),
are skipped.

tests/data/render_baseline.tsv holds each document's figure from before: a
document whose figure rises above its row by more than TOLERANCE fails; one
that falls below it is printed. MWDOCX_UPDATE_BASELINE=1 rewrites the file
from the run (rows of documents not rendered this time are kept).

usage: render_compare.py SOURCE_DIR CORPUS_DIR TOOL
       render_compare.py --self-test
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy
from PIL import Image

BASELINE = "tests/data/render_baseline.tsv"
UPDATE_VARIABLE = "MWDOCX_UPDATE_BASELINE"
# How much a document's differing share may rise above its row before the
# test fails (LibreOffice lays out one package the same way each time; this
# absorbs the odd pixel of anti-aliasing at the threshold).
TOLERANCE = 0.02
PAGES = 2
DPI = 40
INK_THRESHOLD = 160  # grey levels below it are ink
WORKERS = max(4, min(12, os.cpu_count() or 4))
BATCH = 12  # documents per soffice process
TOOL_TIMEOUT = 120
OFFICE_TIMEOUT_PER_FILE = 40
GOOD = (0.02, 0.10)  # the shares the summary counts documents within

HEADER = (
    "# The rendered comparison's baseline, one row per corpus document that\n"
    "# LibreOffice renders: its path under the corpus root and the share of ink\n"
    "# pixels that differ between the original's and the round trip's first\n"
    "# pages. Written by MWDOCX_UPDATE_BASELINE=1 ctest -L interop.\n"
    "path\tdiffering\n"
)


def is_sound_package(path):
    """False for the files the corpus README names as broken, hostile or
    encrypted input, and for anything that is not a zip package."""
    name = os.path.basename(path)
    stem = name.rsplit("__", 1)[-1]
    if stem.startswith(("clusterfuzz-testcase-", "crash-")):
        return False
    if stem in ("truncated62886.docx", "zero-length.docx", "ExternalEntityInText.docx",
                "protected_agile.docx"):
        return False
    if stem.startswith("OPCCompliance_") and "FAIL" in stem:
        return False
    with open(path, "rb") as f:
        return f.read(4) == b"PK\x03\x04"


def run(argv, timeout, log):
    """Runs argv in its own process group; kills the group on timeout.
    Returns the exit code, or None after a timeout."""
    with open(log, "ab") as out:
        p = subprocess.Popen(argv, stdout=out, stderr=out, stdin=subprocess.DEVNULL,
                             start_new_session=True)
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            return None


def convert(files, outdir, profile, log):
    """Renders `files` to PDF in `outdir` with one soffice process (profile
    `profile`); a file that the batch left without a PDF (a hang or crash
    stops the rest of the batch) is tried once more on its own."""
    os.makedirs(outdir, exist_ok=True)

    def pdf_of(f):
        return os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + ".pdf")

    def once(batch):
        run(["soffice", "--headless", "--norestore", "--nologo",
             "-env:UserInstallation=file://" + profile, "--convert-to", "pdf",
             "--outdir", outdir] + batch,
            OFFICE_TIMEOUT_PER_FILE * len(batch), log)

    once(files)
    if len(files) > 1:
        for f in files:
            if not os.path.isfile(pdf_of(f)):
                once([f])
    return {f: pdf_of(f) for f in files if os.path.isfile(pdf_of(f))}


def ink_pages(pdf, prefix, log):
    """The ink masks of the PDF's first PAGES pages."""
    run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", str(PAGES), "-gray", "-png", pdf, prefix],
        TOOL_TIMEOUT, log)
    directory, base = os.path.split(prefix)
    pages = sorted(f for f in os.listdir(directory) if f.startswith(base + "-") and
                   f.endswith(".png"))
    return [numpy.asarray(Image.open(os.path.join(directory, f)).convert("L")) < INK_THRESHOLD
            for f in pages]


def dilate(ink):
    """The ink grown by one pixel in each direction (3 x 3)."""
    grown = ink.copy()
    grown[1:, :] |= ink[:-1, :]
    grown[:-1, :] |= ink[1:, :]
    wide = grown.copy()
    wide[:, 1:] |= grown[:, :-1]
    wide[:, :-1] |= grown[:, 1:]
    return wide


def differing_share(original, copy):
    """The share of ink pixels, over the pages of both renderings, that have
    no ink of the other rendering within one pixel (at DPI, so that a shift
    of a fraction of a millimetre does not count); a page that one rendering
    lacks counts as blank. 0 when neither has ink."""
    differing = inked = 0
    for i in range(max(len(original), len(copy))):
        a = original[i] if i < len(original) else None
        b = copy[i] if i < len(copy) else None
        if a is None or b is None:
            n = int((a if b is None else b).sum())
            differing += n
            inked += n
            continue
        h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
        pa = numpy.zeros((h, w), bool)
        pb = numpy.zeros((h, w), bool)
        pa[:a.shape[0], :a.shape[1]] = a
        pb[:b.shape[0], :b.shape[1]] = b
        differing += int((pa & ~dilate(pb)).sum()) + int((pb & ~dilate(pa)).sum())
        inked += int(pa.sum()) + int(pb.sum())
    return differing / inked if inked else 0.0


def read_baseline(path):
    rows = {}
    if not os.path.isfile(path):
        return rows
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line == "path\tdiffering":
                continue
            name, value = line.split("\t")
            rows[name] = float(value)
    return rows


def write_baseline(path, rows):
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for name in sorted(rows):
            f.write("%s\t%.4f\n" % (name, rows[name]))
    os.replace(temporary, path)


def judge(baseline, results):
    """(fell, rose, added): the documents worse than their row by more than
    TOLERANCE, those better than it, and those without a row."""
    fell, rose, added = [], [], []
    for name, share in sorted(results.items()):
        if name not in baseline:
            added.append(name)
        elif share > baseline[name] + TOLERANCE:
            fell.append(name)
        elif share < baseline[name] - TOLERANCE:
            rose.append(name)
    return fell, rose, added


def render_corpus(corpus, tool, work):
    inputs = []
    for root, _, files in os.walk(corpus):
        for f in files:
            path = os.path.join(root, f)
            if f != "README.md" and is_sound_package(path):
                inputs.append(path)
    inputs.sort()
    names = {i: os.path.relpath(p, corpus) for i, p in enumerate(inputs)}
    log = os.path.join(work, "log.txt")
    # Both renderings of a document see the same file name, so that fields
    # showing it give the same text.
    originals, copies = {}, {}
    os.makedirs(os.path.join(work, "in"))
    os.makedirs(os.path.join(work, "rt"))

    def roundtrip(i):
        label = "%04d__%s" % (i, os.path.basename(inputs[i]))
        original = os.path.join(work, "in", label)
        os.symlink(os.path.abspath(inputs[i]), original)
        copy = os.path.join(work, "rt", label)
        if run([tool, "roundtrip", original, copy], TOOL_TIMEOUT, log) == 0 and \
                os.path.isfile(copy):
            originals[i] = original
            copies[i] = copy

    with ThreadPoolExecutor(WORKERS) as pool:
        list(pool.map(roundtrip, range(len(inputs))))

    batches = []
    done = sorted(originals)
    for start in range(0, len(done), BATCH):
        chunk = done[start:start + BATCH]
        batches.append(("o", [originals[i] for i in chunk]))
        batches.append(("c", [copies[i] for i in chunk]))
    pdfs = {}
    lock = threading.Lock()
    free_profiles = list(range(WORKERS))

    def render(batch):
        kind, files = batch
        with lock:
            slot = free_profiles.pop()
        try:
            profile = os.path.join(work, "profile-%d" % slot)
            got = convert(files, os.path.join(work, "pdf-" + kind), profile, log)
        finally:
            with lock:
                free_profiles.append(slot)
        with lock:
            pdfs.update(got)

    with ThreadPoolExecutor(WORKERS) as pool:
        list(pool.map(render, batches))

    results = {}
    unrendered = []

    def compare(i):
        a, b = pdfs.get(originals[i]), pdfs.get(copies[i])
        if a is None:
            return  # LibreOffice cannot render the original
        if b is None:
            # The copy is lost to the reader: nothing of it matches.
            with lock:
                unrendered.append(names[i])
                results[names[i]] = 1.0
            return
        pages = os.path.join(work, "png", str(i))
        os.makedirs(pages)
        share = differing_share(ink_pages(a, os.path.join(pages, "o"), log),
                                ink_pages(b, os.path.join(pages, "c"), log))
        with lock:
            results[names[i]] = share

    with ThreadPoolExecutor(WORKERS) as pool:
        list(pool.map(compare, done))
    return results, len(inputs), unrendered


def self_test():
    ink = numpy.zeros((4, 4), bool)
    ink[0, :] = True
    other = ink.copy()
    other[1, 0] = True
    assert differing_share([ink], [ink]) == 0.0
    assert differing_share([ink], [other]) == 0.0  # next to the original's ink
    far = ink.copy()
    far[3, 3] = True
    assert differing_share([ink], [far]) == 1 / 9
    shifted = numpy.zeros((4, 4), bool)
    shifted[1, :] = True
    assert differing_share([ink], [shifted]) == 0.0  # one pixel lower
    assert differing_share([ink, ink], [ink]) == 4 / 12  # the copy lacks page 2
    assert differing_share([numpy.zeros((4, 4), bool)], []) == 0.0
    wide = numpy.zeros((4, 6), bool)
    wide[0, :4] = True
    assert differing_share([ink], [wide]) == 0.0  # a larger page, no more ink
    fell, rose, added = judge({"a": 0.10, "b": 0.50, "c": 0.30},
                              {"a": 0.13, "b": 0.40, "c": 0.31, "d": 0.0})
    assert (fell, rose, added) == (["a"], ["b"], ["d"]), (fell, rose, added)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "baseline.tsv")
        write_baseline(path, {"x/y.docx": 0.12345, "a.docx": 0.0})
        assert read_baseline(path) == {"a.docx": 0.0, "x/y.docx": 0.1235}
    print("self test passed")


def main(argv):
    if argv[1:] == ["--self-test"]:
        self_test()
        return 0
    if len(argv) != 4:
        print(__doc__)
        return 2
    source, corpus, tool = argv[1:]
    if not os.path.isdir(corpus):
        print("no corpus at %s: skipped" % corpus)
        return 0
    for program in ("soffice", "pdftoppm"):
        if shutil.which(program) is None:
            print("%s is not installed (make deps)" % program)
            return 1
    work = tempfile.mkdtemp(prefix="mwdocx-render-")
    results, total, unrendered = render_corpus(corpus, tool, work)

    within = [sum(1 for s in results.values() if s <= g) for g in GOOD]
    for name, share in sorted(results.items(), key=lambda kv: -kv[1]):
        print("%6.1f%%  %s" % (100 * share, name))
    print("%d packages, %d rendered and compared; within %d%%: %d, within %d%%: %d"
          % (total, len(results), GOOD[0] * 100, within[0], GOOD[1] * 100, within[1]))
    for name in unrendered:
        print("LibreOffice renders the original but not the round trip: %s" % name)

    path = os.path.join(source, BASELINE)
    baseline = read_baseline(path)
    if os.environ.get(UPDATE_VARIABLE) == "1":
        rows = dict(baseline)
        rows.update(results)
        write_baseline(path, rows)
        print("baseline rewritten: %d rows" % len(rows))
        shutil.rmtree(work, ignore_errors=True)
        return 0
    if not baseline:
        print("no baseline at %s; write it with %s=1" % (path, UPDATE_VARIABLE))
        return 1
    fell, rose, added = judge(baseline, results)
    for name in added:
        print("without a baseline row: %s %.4f" % (name, results[name]))
    for name in rose:
        print("better than its baseline (rewrite it with %s=1): %s %.4f (was %.4f)"
              % (UPDATE_VARIABLE, name, results[name], baseline[name]))
    for name in fell:
        print("WORSE than its baseline: %s %.4f (was %.4f)"
              % (name, results[name], baseline[name]))
    failed = bool(fell)
    if failed:
        print("work kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
