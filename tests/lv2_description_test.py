#!/usr/bin/env python3
"""The LV2 description fixer (tools/fix_lv2_description.py) on small descriptions in the form the
framework writes them."""

import importlib.util
import os
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent / "tools" / "fix_lv2_description.py"
spec = importlib.util.spec_from_file_location("fix_lv2_description", TOOL)
fixer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fixer)


def parameter(name, minimum, maximum, values, toggled=False):
    points = ", ".join('[\n\t\trdfs:label "P%d" ;\n\t\trdf:value %s ;\n\t]' % (i, v) for i, v in enumerate(values))
    return ("plug:%s\n\ta lv2:Parameter ;\n\trdfs:label \"%s\" ;\n\trdfs:range atom:Float ;\n"
            "\tlv2:default %s ;\n\tlv2:minimum %s ;\n\tlv2:maximum %s\t ;\n"
            "\tlv2:portProperty lv2:enumeration %s;\n\tlv2:scalePoint %s .\n"
            % (name, name, minimum, minimum, maximum, ", lv2:toggled " if toggled else "", points))


def plugin(mbox="support@olvrin.audio"):
    return ("<https://olvrin.audio/plugins/tarvolo>\n\ta lv2:Plugin ;\n\tdoap:maintainer [\n"
            "\t\ta foaf:Person ;\n\t\tfoaf:mbox <%s> ;\n\t] .\n" % mbox)


def values_of(text):
    return [m.group(2) for m in fixer.POINT_VALUE.finditer(text)]


class FixDescription(unittest.TestCase):
    def test_scale_points_become_values_in_the_parameters_range(self):
        cases = [
            # minimum, maximum, written values, expected values
            (0, 4, ["0", "0.25", "0.5", "0.75", "1"], ["0", "1", "2", "3", "4"]),
            (0, 2, ["0", "0.5", "1"], ["0", "1", "2"]),
            (0, 1, ["0", "1"], ["0", "1"]),                  # a switch is already right
            (0, 4, ["0", "1", "2", "3", "4"], ["0", "1", "2", "3", "4"]),  # a second run
            (-1, 1, ["0", "0.5", "1"], ["-1", "0", "1"]),
            (0, 3, ["0", "0.3333333", "0.6666667", "1"], ["0", "1", "2", "3"]),
        ]
        for low, high, written, expected in cases:
            with self.subTest(range=(low, high), written=written):
                text = parameter("choice", low, high, written) + "\n" + plugin()
                fixed = fixer.fix_description(text)
                self.assertEqual(values_of(fixed), expected)
                self.assertEqual(fixer.fix_description(fixed), fixed)

    def test_everything_but_scale_points_and_mailbox_is_kept(self):
        def description(values, mbox):
            return ("@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n"
                    + parameter("waveformOne", 0, 4, values) + "\n"
                    + "plug:mix\n\ta lv2:Parameter ;\n\tlv2:default 1 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 1 .\n\n"
                    + plugin(mbox))

        fixed = fixer.fix_description(description(["0", "0.25", "0.5", "0.75", "1"], "support@olvrin.audio"))
        self.assertEqual(fixed, description(["0", "1", "2", "3", "4"], "mailto:support@olvrin.audio"))

    def test_mailbox_becomes_a_mailto_address_once(self):
        for written, expected in [("support@olvrin.audio", "mailto:support@olvrin.audio"),
                                  ("mailto:support@olvrin.audio", "mailto:support@olvrin.audio")]:
            with self.subTest(written=written):
                self.assertIn("<%s>" % expected, fixer.fix_description(plugin(written)))

    def test_unexpected_descriptions_are_refused(self):
        cases = {
            "values neither normalised nor in units": parameter("odd", 0, 4, ["0", "0.1", "3", "3.5", "4"]) + "\n"
                                                      + plugin(),
            "no mailbox": parameter("choice", 0, 2, ["0", "0.5", "1"]),
            "two mailboxes": plugin() + "\n" + plugin(),
            "a mailbox that is no address": plugin("https://olvrin.audio"),
            "one scale point": parameter("single", 0, 2, ["0"]) + "\n" + plugin(),
        }
        for what, text in cases.items():
            with self.subTest(what):
                with self.assertRaises(fixer.DescriptionError):
                    fixer.fix_description(text)

    def test_command_replaces_the_file_or_leaves_it_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            good = os.path.join(folder, "dsp.ttl")
            with open(good, "w") as f:
                f.write(parameter("choice", 0, 2, ["0", "0.5", "1"]) + "\n" + plugin())
            self.assertEqual(fixer.main([good]), 0)
            with open(good) as f:
                self.assertEqual(values_of(f.read()), ["0", "1", "2"])

            bad = os.path.join(folder, "bad.ttl")
            original = parameter("choice", 0, 2, ["0", "0.5", "1"])
            with open(bad, "w") as f:
                f.write(original)
            self.assertEqual(fixer.main([bad]), 1)
            with open(bad) as f:
                self.assertEqual(f.read(), original)
            self.assertEqual(sorted(os.listdir(folder)), ["bad.ttl", "dsp.ttl"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
