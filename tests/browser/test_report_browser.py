#!/usr/bin/env python3
"""Renders the HTML report in headless Chromium and checks what a reader sees.

usage: test_report_browser.py PAGES_PROGRAM WORKDIR [--save-example PNG]

PAGES_PROGRAM writes the pages into WORKDIR (see report_pages.cpp). Then:
  - fixture.html is rendered to PNG: the image has the window's size and is
    no blank page (several colours, a fair share of ink);
  - the DOM of fixture.html holds every sequence name as a name of the
    picture and every support value as a support label of the picture;
  - layout.html's own script finds every text inside the box the layout kept
    for it and no two texts meeting (real fonts, real widths);
  - example.html (the bundled example) is rendered to report-example.png in
    WORKDIR, and copied to PNG when --save-example is given;
  - wide40.html and wide64.html (families of 40 and 64 copies) in a window
    1280 pixels wide: the page does not scroll sideways, every name is drawn
    at 8 px or more on screen, and no two texts of a picture meet (their own
    script measures; the figures are printed).
Exits 77 (skipped) when Chromium is not installed.
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
WINDOW = (1000, 1300)
EXAMPLE_WINDOW = (1000, 1320)
WIDE_WINDOW = (1280, 1000)


def find_chromium():
    for name in (os.environ.get("BRENVIK_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def run_chromium(chromium, workdir, args, url):
    profile = tempfile.mkdtemp(prefix="profile-", dir=workdir)  # a fresh profile every time
    try:
        cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
               "--no-first-run", "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile] + args + [url]
        done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
        if done.returncode != 0:
            sys.exit("chromium failed (%d): %s" % (done.returncode, done.stderr.decode(errors="replace")[-2000:]))
        return done.stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def screenshot(chromium, workdir, page, png, size):
    if os.path.exists(png):
        os.remove(png)
    run_chromium(chromium, workdir, ["--screenshot=" + png, "--window-size=%d,%d" % size,
                                     "--hide-scrollbars"], "file://" + page)
    if not os.path.exists(png):
        sys.exit("no screenshot written for " + page)


def read_png(path):
    """Width, height and rows of (r, g, b) pixels of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(path + " is no PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit("%s: unexpected PNG layout depth=%d colour=%d interlace=%d" % (path, depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def check_rendered(png, size, what):
    width, height, rows = read_png(png)
    if (width, height) != size:
        sys.exit("%s: image is %dx%d, expected %dx%d" % (what, width, height, size[0], size[1]))
    counts = {}
    for row in rows:
        for px in row:
            counts[px] = counts.get(px, 0) + 1
    white = counts.get((255, 255, 255), 0)
    ink = 1 - white / float(width * height)
    common = [c for c, k in counts.items() if k >= 30]
    # Ink: dark text, the bands' colours (blue, orange, green...).
    coloured = [c for c in common if max(c) - min(c) > 60]
    dark = [c for c in common if max(c) < 90]
    print("%s: %dx%d, %d colours (%d common, %d coloured, %d dark), %.1f%% ink"
          % (what, width, height, len(counts), len(common), len(coloured), len(dark), 100 * ink))
    if len(common) < 6 or len(coloured) < 3 or not dark or ink < 0.02:
        sys.exit(what + ": the page looks blank or colourless")


class Texts(html.parser.HTMLParser):
    """The text of every element with a class, by class, and the page's text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []  # (tag, class, parts)
        self.by_class = {}
        self.all = []

    def handle_starttag(self, tag, attrs):
        self.open.append((tag, dict(attrs).get("class"), []))

    def handle_endtag(self, tag):
        while self.open:
            t, cls, parts = self.open.pop()
            if cls:
                self.by_class.setdefault(cls, []).append("".join(parts))
            if self.open:
                self.open[-1][2].extend(parts)
            if t == tag:
                break

    def handle_data(self, data):
        self.all.append(data)
        if self.open:
            self.open[-1][2].append(data)


def main():
    args = sys.argv[1:]
    save = None
    if "--save-example" in args:
        k = args.index("--save-example")
        save = args[k + 1]
        del args[k:k + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    program, workdir = args
    chromium = find_chromium()
    if chromium is None:
        print("SKIP: chromium is not installed (apt-get install chromium); the report was not rendered")
        return SKIP
    workdir = os.path.abspath(workdir)
    os.makedirs(workdir, exist_ok=True)
    subprocess.run([program, workdir], check=True)

    fixture = os.path.join(workdir, "fixture.html")
    png = os.path.join(workdir, "fixture.png")
    screenshot(chromium, workdir, fixture, png, WINDOW)
    check_rendered(png, WINDOW, "fixture.html")

    dom = Texts()
    dom.feed(run_chromium(chromium, workdir, ["--dump-dom"], "file://" + fixture))
    page_text = "".join(dom.all)
    names = dom.by_class.get("name", [])
    supports = dom.by_class.get("support", [])
    faults = []
    with open(os.path.join(workdir, "fixture.expect"), encoding="utf-8") as f:
        expect = [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]
    for kind, value in expect:
        if kind == "name" and value not in names:
            faults.append("name %r is no name of the picture (names: %r)" % (value, names))
        if kind == "name" and value not in page_text:
            faults.append("name %r is not in the page's text" % value)
        if kind == "support":
            if value not in supports:
                faults.append("support %r is no support label of the picture (labels: %r)" % (value, supports))
            else:
                supports.remove(value)  # each label once
    if supports:
        faults.append("support labels left over: %r" % supports)
    if faults:
        sys.exit("fixture.html:\n  " + "\n  ".join(faults))
    print("fixture.html: %d names and %d support labels found in the rendered page"
          % (sum(1 for k, _ in expect if k == "name"), sum(1 for k, _ in expect if k == "support")))

    layout = Texts()
    layout.feed(run_chromium(chromium, workdir, ["--dump-dom"], "file://" + os.path.join(workdir, "layout.html")))
    verdict = layout.by_class.get("verdict", ["no verdict"])[0]
    if verdict != "OK":
        sys.exit("layout.html:\n" + verdict)
    print("layout.html: every text within its kept box, no two texts meet")

    for page in ("wide40.html", "wide64.html"):
        wide = Texts()
        wide.feed(run_chromium(chromium, workdir, ["--dump-dom", "--window-size=%d,%d" % WIDE_WINDOW],
                               "file://" + os.path.join(workdir, page)))
        verdict = wide.by_class.get("verdict", ["no verdict"])[0]
        if not verdict.startswith("OK "):
            sys.exit("%s at %d px:\n%s" % (page, WIDE_WINDOW[0], verdict))
        print("%s at %d px: %s" % (page, WIDE_WINDOW[0], verdict[3:]))
        png = os.path.join(workdir, page.replace(".html", ".png"))
        screenshot(chromium, workdir, os.path.join(workdir, page), png, WIDE_WINDOW)
        check_rendered(png, WIDE_WINDOW, page)

    example_png = os.path.join(workdir, "report-example.png")
    screenshot(chromium, workdir, os.path.join(workdir, "example.html"), example_png, EXAMPLE_WINDOW)
    check_rendered(example_png, EXAMPLE_WINDOW, "example.html")
    if save:
        shutil.copyfile(example_png, save)
        print("saved " + save)
    return 0


if __name__ == "__main__":
    sys.exit(main())
