#!/usr/bin/env python3
"""Writes cmake/unity-groups.txt, the batches of a unity build (MODELITH_UNITY_BUILD).

    tools/unity_groups.py <build folder> [build log...]

The build folder is one configured with -DMODELITH_UNITY_BUILD=ON (its unity-sources.txt lists
every target's sources). Files of one target are put together, up to --size a batch, unless they
clash: one defines a file-local name (an anonymous namespace, `static`, a namespace-scope
`const`/`constexpr`, a type or using-declaration of the .cpp file) that the other uses, or one defines a
macro (itself or through its headers; Qt's keywords for a file including Qt) that the other uses
without defining it, or their file-scope using-directives differ. A file including <GL/...>,
X11's or ODBC's headers itself is compiled alone.
Clashes the reading misses show in a failed unity build: give its log (ninja's output) and the
files the compiler named together are kept apart from then on (cmake/unity-conflicts.txt keeps
them; a file whose error names no other is compiled alone). A source not in the list (a new file)
is compiled alone until the list is made again.
"""
import argparse
import collections
import os
import re
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROUPS = os.path.join(top, "cmake", "unity-groups.txt")
CONFLICTS = os.path.join(top, "cmake", "unity-conflicts.txt")

WORD = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = set("""static const constexpr inline void int bool char float double long short unsigned
signed auto struct class enum union using typedef namespace template typename extern thread_local
volatile mutable std size_t uint8_t uint16_t uint32_t uint64_t int8_t int16_t int32_t int64_t
operator return if else for while switch case default""".split())


def strip(text):
    """The text without comments and string or character literals (same line count)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i)
            j = n if j < 0 else j + len(end)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


QT = {"slots", "signals", "emit", "foreach", "forever"}
HEADERS = {}  # base name -> paths of the project's headers


def index_headers():
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in files:
            if name.endswith((".h", ".hpp")):
                HEADERS.setdefault(name, []).append(os.path.join(folder, name))


MEMO = {}


def header_macros(path, seen):
    """Macros a project file and the project headers it includes define, with the words they use."""
    if path in MEMO:
        return MEMO[path]
    if path in seen:
        return set(), set()
    seen.add(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    text = strip(raw)
    macros = set(re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", text, re.M))
    # Qt's keywords are macros of every file that includes Qt.
    if re.search(r"^\s*#\s*include\s*<Q", text, re.M):
        macros |= QT
    words = set(WORD.findall(text))
    for name in re.findall(r'^\s*#\s*include\s*"([^"]+)"', raw, re.M):
        base = os.path.basename(name)
        here = os.path.normpath(os.path.join(os.path.dirname(path), name))
        for header in ([here] if os.path.exists(here) else HEADERS.get(base, [])):
            m, w = header_macros(header, seen)
            macros |= m
            words |= w
    MEMO[path] = (macros, words)
    return macros, words


def local_names(path):
    """(names defined with internal linkage or as types at file level, macros defined, words)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    names, macros, declared = set(), set(), {}
    # <GL/gl.h> before <epoxy/gl.h> in one batch is an error, X11's and ODBC's headers define
    # common words and types: a file including them itself is compiled alone.
    alone = bool(re.search(r"#\s*include\s*<(GL/|X11/|sql)", text))
    anon = 0  # depth of the anonymous namespace we are in (by braces), 0 outside
    depth = 0
    for line in text.split("\n"):
        m = re.match(r"\s*#\s*define\s+([A-Za-z_]\w*)", line)
        if m:
            macros.add(m.group(1))
            continue
        if line.startswith("#"):
            continue
        level = depth  # brace depth at the start of the line
        if re.match(r"\s*namespace\s*\{", line):
            anon = anon or level + 1
        top_level = level == 0 or (anon and level == anon)
        if top_level and line[:1] not in ("", " ", "\t", "}"):
            head = re.sub(r"^template\s*<[^>]*>\s*", "", line.split("{")[0])
            m = re.match(r"(?:template\s*<.*>\s*)?(?:struct|class|enum(?:\s+class)?|union)\s+([A-Za-z_]\w*)", head)
            if m and not head.rstrip().endswith(";"):
                names.add(m.group(1))
            m = re.match(r"using\s+([A-Za-z_]\w*)\s*=", head)
            if m:
                names.add(m.group(1))
            # A using-declaration names something declared elsewhere: two files declaring the
            # same one share a batch (a redeclaration is allowed); it clashes only with another
            # file's own definition of the name or a declaration of another thing of that name.
            m = re.match(r"using\s+(?!namespace\b)([\w:]*::([A-Za-z_]\w*))\s*;", head)
            if m:
                declared[m.group(2)] = m.group(1).lstrip(":")
            internal = anon or re.match(r"(?:static|constexpr|const|inline)\b", head)
            if internal and not re.match(r"(?:namespace|using|typedef|struct|class|enum|union|extern|template\s*<)", head):
                m = re.search(r"([A-Za-z_]\w*)\s*(?:\(|=|\[|;|\{|$)", head)
                # A name first on its line is a macro's use (TEST_F(...)), not a definition.
                if m and m.start() > 0 and m.group(1) not in KEYWORDS:
                    names.add(m.group(1))
            m = re.match(r"typedef\b.*?([A-Za-z_]\w*)\s*;", head)
            if m:
                names.add(m.group(1))
        for ch in line:
            if ch == "{":
                depth += 1
            elif ch == "}":
                depth -= 1
                if anon and depth < anon:
                    anon = 0
    more_macros, words = header_macros(path, set())
    # A file-scope using-directive reaches the files after it in the batch: only files with the
    # same directives share one.
    using = frozenset(n for n in re.findall(r"^using\s+namespace\s+([\w:]+)\s*;", text, re.M)
                      if not n.startswith("std"))
    return names, macros | more_macros, set(WORD.findall(text)), words, alone, using, declared


def learn(log, sources):
    """Pairs of sources a failed unity build named together, and sources that fail alone."""
    pairs, alone = set(), set()
    known = set(sources)
    current = None
    seen_other = False
    including = None  # the source whose include chain the next diagnostic is in
    for line in open(log, encoding="utf-8", errors="replace"):
        m = re.match(r"In file included from (/[^:]+\.cpp):", line)
        if m:
            including = m.group(1)
            continue
        m = re.match(r"(/[^:]+?):\d+:\d+: (error|note): ", line)
        if not m:
            continue
        path, kind = m.group(1), m.group(2)
        if not path.endswith(".cpp") and kind == "error" and including:
            path = including  # an error in a header: the source that included it
        including = None
        if not path.endswith(".cpp"):
            continue
        path = os.path.relpath(path, top)
        if kind == "error":
            if current and not seen_other:
                alone.add(current)
            current, seen_other = (path if path in known else None), False
        elif current and path != current and path in known:
            pairs.add(tuple(sorted((current, path))))
            seen_other = True
    if current and not seen_other:
        alone.add(current)
    return pairs, alone


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("logs", nargs="*")
    parser.add_argument("--size", type=int, default=16, help="sources a batch at most")
    args = parser.parse_args()
    targets = collections.defaultdict(list)
    for row in open(os.path.join(args.build, "unity-sources.txt")):
        target, path = row.split(" ", 1)
        path = os.path.relpath(path.strip(), top)
        if not path.startswith("..") and os.path.exists(os.path.join(top, path)):
            targets[target].append(path)
    every = {p for ps in targets.values() for p in ps}
    pairs, alone = set(), set()
    if os.path.exists(CONFLICTS):
        for row in open(CONFLICTS):
            row = row.split("#")[0].split()
            if len(row) == 2:
                (alone.add(row[0]) if row[1] == "*" else pairs.add(tuple(sorted(row))))
    for log in args.logs:
        p, a = learn(log, every)
        pairs |= p
        alone |= a
    with open(CONFLICTS, "w") as f:
        f.write("# Sources a unity build showed clashing (tools/unity_groups.py keeps them apart);\n"
                "# \"<file> *\": a file compiled alone.\n")
        for a in sorted(alone):
            f.write(f"{a} *\n")
        for a, b in sorted(pairs):
            f.write(f"{a} {b}\n")
    index_headers()
    info = {p: local_names(os.path.join(top, p)) for p in every}

    def clash(a, b):
        if tuple(sorted((a, b))) in pairs:
            return True
        na, ma, wa, ha, _, ua, da = info[a]
        nb, mb, wb, hb, _, ub, db = info[b]
        if ua != ub:
            return True
        if any(db.get(name, target) != target for name, target in da.items()):
            return True
        # A declared name clashes with a definition of it in the other file, or with a use there
        # that the other file does not declare the same way (it may mean something else).
        if set(da) & (nb | (wb - set(db))) or set(db) & (na | (wa - set(da))):
            return True
        # A file-local name hides or clashes with the same name in the other file; a macro one
        # file defines (itself or through its headers) changes a word the other or its headers use.
        # A header's use of a name only the other file's headers define counts too. Qt's keywords
        # count whatever the other includes: a header may name one before the file includes Qt.
        return bool(na & (wb | (hb - ha)) or nb & (wa | (ha - hb)) or
                    (ma - mb) & hb or (mb - ma) & ha or ma & QT & hb or mb & QT & ha)

    rows, batched = [], 0
    for target in sorted(targets):
        groups = []
        for path in sorted(set(targets[target])):
            if path in alone or info[path][4]:
                continue
            for g in groups:
                if len(g) < args.size and not any(clash(path, other) for other in g):
                    g.append(path)
                    break
            else:
                groups.append([path])
        for i, g in enumerate(groups):
            if len(g) > 1:
                rows += [f"{target} {i} {p}" for p in g]
                batched += len(g)
    with open(GROUPS, "w") as f:
        f.write("# Batches of the unity build: <target> <batch> <source>. Made by tools/unity_groups.py;\n"
                "# a source left out is compiled alone.\n")
        f.write("\n".join(rows) + "\n")
    print(f"unity_groups: {batched} of {len(every)} sources in batches", file=sys.stderr)


if __name__ == "__main__":
    main()
