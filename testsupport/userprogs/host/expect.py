#!/usr/bin/env python3
"""Computes on the host the values a program's globals must end with.

    expect.py prog.c [more.c ...]           prints each file's expect lines
    expect.py --write prog.c [more.c ...]   puts them into the files

The globals are the names of the file's "// expect NAME = ..." and
"// expect16 NAME = ..." lines (an array when its expect line holds several
values or "?*"). The file is compiled with gcc through shim.h, its main run
up to the end mark, and the globals printed.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = re.compile(r"^// (expect|expect16) (\w+) = (.*)$")


def expect_lines(path):
    text = open(path).read()
    found = []
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            values = m.group(3).split()
            found.append((m.group(1), m.group(2), len(values) > 1 or values == ["?*"]))
    if not found:
        sys.exit(f"{path}: no expect line")
    body = text.replace("asm: end_of_test", "return;")
    out = ['#include "shim.h"', "#line 1", body, "#undef int", "#undef char", "#undef main", "#undef unsigned", "#undef short", "#undef long",
           "int main(void) {", "    prog_main();"]
    for kind, name, array in found:
        if array:
            out.append(f'    printf("// expect {name} =");')
            out.append(f"    for (unsigned i = 0; i < sizeof {name}; ++i) printf(\" %u\", (unsigned){name}[i]);")
            out.append('    printf("\\n");')
        else:
            out.append(f'    printf("// {kind} {name} = %u\\n", (unsigned){name});')
    out += ["    return 0;", "}"]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "host.c")
        exe = os.path.join(tmp, "host")
        open(src, "w").write("\n".join(out) + "\n")
        subprocess.run(["gcc", "-std=gnu11", "-w", "-fwrapv", "-I", HERE, "-o", exe, src], check=True)
        lines = subprocess.run([exe], check=True, capture_output=True, text=True, timeout=20).stdout.splitlines()
    return text, lines


def main(argv):
    write = argv[:1] == ["--write"]
    for path in argv[1:] if write else argv:
        text, lines = expect_lines(path)
        if not write:
            print(f"{path}:")
            print("\n".join(lines))
            continue
        new = iter(lines)
        out = [next(new) if LINE.match(line) else line for line in text.split("\n")]
        open(path, "w").write("\n".join(out))


main(sys.argv[1:])
