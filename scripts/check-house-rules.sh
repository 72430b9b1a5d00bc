#!/usr/bin/env bash
# Checks the size rules of src/: no file over 500 lines, no function body over 80 lines.
# Functions are found by counting braces (comments, strings and character literals left out):
# a brace opened at namespace or class level after a header that ends in ")" (with its
# qualifiers or a constructor's initialisers) opens a function; its body is the lines between
# its braces. That fits the code as clang-format lays it out here.
# Entries of scripts/house-rules-exceptions.txt ("path" or "path:function") are reported but
# do not fail; they are the ones still to be split.
# Prints each offence; exits 1 if there is any outside the exceptions.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import pathlib
import re
import sys

MAX_FILE_LINES = 500
MAX_BODY_LINES = 80

exceptions = set()
listed = pathlib.Path("scripts/house-rules-exceptions.txt")
if listed.exists():
    for line in listed.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            exceptions.add(line)


def blank_out(text):
    """The text with comments, string and character literals replaced by blanks (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            # A digit separator (1'000'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            # Preprocessor lines, with their continuations.
            j = i
            while True:
                end = text.find("\n", j)
                end = n if end < 0 else end
                if end > 0 and text[end - 1] == "\\":
                    j = end + 1
                    continue
                break
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


TYPE_SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*$")
FUNCTION_END = re.compile(
    r"\)\s*((const|override|final|noexcept|mutable|volatile|&|&&|->\s*[\w:<>,\s*&]+)\s*)*$"
    r"|\)\s*:\s*.*\)\s*$",  # a constructor's initialisers
    re.S,
)
NAME = re.compile(r"([~\w:]+(?:operator\s*\S+?)?)\s*\(")


def functions(text):
    """(name, first body line, last body line) for each function of the text."""
    clean = blank_out(text)
    stack = []  # "scope" for namespace, class and top level; "function"; "block"
    header_start = 0
    found = []
    line = 1
    open_lines = []
    for i, c in enumerate(clean):
        if c == "\n":
            line += 1
        elif c == "{":
            header = clean[header_start:i].strip()
            kind = "block"
            name = ""
            if all(k == "scope" for k in stack):
                if TYPE_SCOPE.search(header.split("(")[0]) and "=" not in header:
                    kind = "scope"
                elif "=" not in header.split("(")[0] and FUNCTION_END.search(header):
                    kind = "function"
                    match = NAME.search(header)
                    name = match.group(1) if match else header
            stack.append(kind)
            open_lines.append((line, name))
            header_start = i + 1
        elif c == "}":
            if stack:
                kind = stack.pop()
                start, name = open_lines.pop()
                if kind == "function":
                    found.append((name, start, line))
            header_start = i + 1
        elif c == ";":
            header_start = i + 1
    return found


bad = 0
for path in sorted(pathlib.Path("src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    text = path.read_text(errors="replace")
    relative = str(path)
    lines = text.count("\n")
    if lines > MAX_FILE_LINES:
        excused = relative in exceptions
        print(f"{'excused: ' if excused else ''}{relative}: {lines} lines (at most {MAX_FILE_LINES})")
        bad |= not excused
    for name, first, last in functions(text):
        body = last - first - 1
        if body > MAX_BODY_LINES:
            excused = relative in exceptions or f"{relative}:{name}" in exceptions
            print(f"{'excused: ' if excused else ''}{relative}:{first}: {name}: {body} lines (at most {MAX_BODY_LINES})")
            bad |= not excused

if bad:
    sys.exit(1)
print(f"house rules: no file over {MAX_FILE_LINES} lines, no function body over {MAX_BODY_LINES} lines")
PY
