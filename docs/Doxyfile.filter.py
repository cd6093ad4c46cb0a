#!/usr/bin/env python3
"""Doxygen's input filter for the public headers (docs/Doxyfile.in).

The headers are commented in plain `//` lines; Doxygen reads only its own
forms. This gives it each header with, line for line (so its warnings
point at the right lines):
  - the comment block that opens the file as the file's description
    (`///` lines with a `\\file`);
  - a run of `//` lines right above a declaration as that declaration's
    (`///`); a run parted from the code by a blank line, or above a closing
    brace, an access label or a preprocessor line, stays a plain comment;
  - a comment after a declaration on its line (`int x;  // ...`) as the
    member's (`///<`);
  - indented lines after a blank comment line (code, a table laid out by
    hand) shown as they are, as a Markdown code block;
  - in the other texts, the characters Doxygen would take for its commands or
    for HTML (\\ @ < > & #) escaped, except inside `code spans`.
The header on disk is not changed.
"""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)\s?(.*)$")
TRAILING = re.compile(r"^(\s*\S.*?[;,])(\s+)//(?!/)\s?(.*)$")
NOT_DOCUMENTED = re.compile(r"^\s*(}|#|public:|private:|protected:|$)")
INDENTED = re.compile(r"^ +\S")
BULLET = re.compile(r"^\s*([-*]|[0-9]+\.) ")
SPECIAL = re.compile(r"([\\@<>&#])")


def escape(text, code=False):
    if code:
        return SPECIAL.sub(r"\\\1", text)
    parts = text.split("`")
    # Even parts are prose, odd ones code spans (an unclosed span is prose).
    if len(parts) % 2 == 0:
        parts[-2] = parts[-2] + "`" + parts.pop()
    return "`".join(SPECIAL.sub(r"\\\1", p) if i % 2 == 0 else p for i, p in enumerate(parts))


def quotes_balanced(code):
    return code.count('"') % 2 == 0 and code.count("'") % 2 == 0


def main(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out = list(lines)
    n = len(lines)
    i = 0
    opening = True
    while i < n:
        m = COMMENT.match(lines[i])
        if not m:
            t = TRAILING.match(lines[i])
            if t and quotes_balanced(t.group(1)):
                out[i] = f"{t.group(1)}{t.group(2)}///< {escape(t.group(3))}"
            if lines[i].strip():
                opening = False
            i += 1
            continue
        end = i
        while end < n and COMMENT.match(lines[end]):
            end += 1
        if opening or not NOT_DOCUMENTED.match(lines[end] if end < n else ""):
            for k in range(i, end):
                c = COMMENT.match(lines[k])
                out[k] = f"{c.group(1)}/// {escape(c.group(2))}".rstrip()
            # Indented lines (code, a table laid out by hand) as they are,
            # but for the lines that go on with a list item or a paragraph.
            runs, run, in_item = [], None, False
            for k in range(i, end):
                text = COMMENT.match(lines[k]).group(2)
                if not INDENTED.match(text):
                    in_item = bool(BULLET.match(text))
                if INDENTED.match(text) and not in_item:
                    run = run or [k, k]
                    run[1] = k
                elif run:
                    runs.append(run)
                    run = None
            if run:
                runs.append(run)
            for first, last in runs:
                # A Markdown code block: after a blank line, four spaces in.
                if first > i and COMMENT.match(lines[first - 1]).group(2).strip():
                    continue
                for r in range(first, last + 1):
                    c = COMMENT.match(lines[r])
                    out[r] = f"{c.group(1)}///    {c.group(2)}"
            if opening:
                # On its last line of prose (in code it would be shown as text).
                prose = [k for k in range(i, end) if out[k] != "///" and not out[k].startswith("///    ")]
                out[prose[-1] if prose else end - 1] += " \\file"
        opening = False
        i = end
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
