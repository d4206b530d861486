#!/usr/bin/env python3
"""Corrects the LV2 description (dsp.ttl) that JUCE 7.0.5 writes for the plug-in.

    python3 tools/fix_lv2_description.py <bundle>/dsp.ttl

Two faults of the framework's writer are mended in place:

- The scale points of choice and switch parameters carry normalised values (0, 0.25 ... 1) while
  the parameter's range, its default and every value the host exchanges with the plug-in are in
  parameter units (a choice index 0 .. N-1). Each point's value v becomes minimum + v * (maximum -
  minimum), so host labels and choosing by label agree with the plug-in.
- The maintainer's e-mail is written as a bare IRI (<name@host>), which hosts resolve relative to
  the bundle; it becomes <mailto:name@host>.

Running it again on a corrected file changes nothing. The file is replaced only after a complete
write. Exit status 1 (and the file left alone) when it does not have the expected structure.
"""

import os
import re
import sys
import tempfile

MINIMUM = re.compile(r"^\s*lv2:minimum\s+(\S+)\s*;", re.M)
MAXIMUM = re.compile(r"^\s*lv2:maximum\s+([^\s;]+)", re.M)
POINT_VALUE = re.compile(r"(rdf:value\s+)([^\s;]+)(\s*;)")
MBOX = re.compile(r"(foaf:mbox\s+<)([^>]*)(>)")


class DescriptionError(Exception):
    pass


def number_text(value):
    """Whole numbers without a fraction, others in the shortest form that reads back the same."""
    if value == int(value):
        return str(int(value))
    return repr(value)


def split_blocks(text):
    """Subject blocks as JUCE writes them: separated by blank lines, each ending with " ."."""
    return text.split("\n\n")


def fix_scale_points(block, name):
    values = [float(m.group(2)) for m in POINT_VALUE.finditer(block)]
    if not values:
        return block
    minimum, maximum = MINIMUM.search(block), MAXIMUM.search(block)
    if minimum is None or maximum is None:
        raise DescriptionError("%s: scale points without lv2:minimum and lv2:maximum" % name)
    low, high = float(minimum.group(1)), float(maximum.group(1))
    count = len(values)
    if count < 2 or high <= low:
        raise DescriptionError("%s: %d scale points over %g..%g" % (name, count, low, high))

    normalised = [i / (count - 1) for i in range(count)]
    in_units = [low + (high - low) * i / (count - 1) for i in range(count)]
    if all(abs(v - u) <= 1e-6 for v, u in zip(values, in_units)):
        return block  # already in parameter units (always so for a 0..1 switch)
    if not all(abs(v - n) <= 1e-6 for v, n in zip(values, normalised)):
        raise DescriptionError("%s: scale point values %r are neither normalised nor in units" % (name, values))

    points = iter(in_units)
    return POINT_VALUE.sub(lambda m: m.group(1) + number_text(next(points)) + m.group(3), block)


def fix_mbox(text):
    def replace(match):
        address = match.group(2)
        if address.startswith("mailto:"):
            return match.group(0)
        if "@" not in address or ":" in address:
            raise DescriptionError("maintainer e-mail %r is not an address" % address)
        return match.group(1) + "mailto:" + address + match.group(3)

    fixed, count = MBOX.subn(replace, text)
    if count != 1:
        raise DescriptionError("expected one foaf:mbox, found %d" % count)
    return fixed


def fix_description(text):
    blocks = []
    for block in split_blocks(text):
        if "a lv2:Parameter" in block and "lv2:scalePoint" in block:
            block = fix_scale_points(block, block.split("\n", 1)[0].strip())
        blocks.append(block)
    return fix_mbox("\n\n".join(blocks))


def replace_file(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".dsp-", suffix=".ttl", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    if len(argv) != 1:
        print("usage: fix_lv2_description.py <dsp.ttl>", file=sys.stderr)
        return 2
    path = argv[0]
    try:
        with open(path, encoding="utf-8", newline="") as source:
            original = source.read()
        fixed = fix_description(original)
    except (OSError, UnicodeDecodeError, DescriptionError) as problem:
        print("fix_lv2_description: %s: %s" % (path, problem), file=sys.stderr)
        return 1
    if fixed != original:
        replace_file(path, fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
