#!/usr/bin/env python3
"""Tests of the payload resource-script generator: files it cannot carry stop
the build with a message naming them, and the script it writes carries every
file under its resource name. Run as: make_payload_rc_test.py <generator>."""
import os
import random
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None


def load_generator():
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(GENERATOR)))
    import make_payload_rc
    return make_payload_rc


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.output = os.path.join(self.folder.name, "out.rc")

    def file(self, name, data=b"data", sub=""):
        folder = os.path.join(self.folder.name, sub)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def run_generator(self, *files):
        return subprocess.run([sys.executable, GENERATOR, "rc", "--output", self.output, *files],
                              capture_output=True, text=True)

    def test_writes_each_file_under_its_resource_name(self):
        demo = self.file("SwirlenGlimoraDemo.8bf")
        guide = self.file("Maker's Guide.txt")
        result = self.run_generator(demo, guide)
        self.assertEqual(0, result.returncode, result.stderr)
        with open(self.output) as script:
            lines = [line for line in script.read().splitlines() if line and not line.startswith("//")]
        self.assertEqual(['LANGUAGE 0, 0',
                          '"SWIRLEN__GLIMORA__DEMO.8BF" 3000 "%s"' % demo,
                          'LANGUAGE 0, 0',
                          '"MAKER\'S_GUIDE.TXT" 3000 "%s"' % guide], lines)

    def test_refuses_files_it_cannot_carry_and_names_them(self):
        cases = [
            ("empty.txt", b"", "empty"),
            ("caf\u00e9.txt", b"x", "ASCII"),
            ("a:b.txt", b"x", "':'"),
            # Presets that are not whole blocks filling their layout.
            ("ShortPresetsBouquetsbin", bytes(14 * 128 + 5), "whole number of 128-byte blocks"),
            ("PresetsSketchesbin", bytes(12 * 64 + 32), "whole number of 64-byte blocks"),
            ("GlimoraPresetsPatternsbin", bytes(11 * 128), "whole number of 128-byte blocks"),
        ]
        for name, data, reason in cases:
            with self.subTest(name=name):
                good = self.file("Good.txt")
                bad = self.file(name, data)
                result = self.run_generator(good, bad)
                self.assertEqual(1, result.returncode)
                self.assertIn(bad, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(1, len(result.stderr.strip().splitlines()), result.stderr)

    def test_carries_presets_of_whole_blocks(self):
        cases = [("PresetsSketchesbin", 12 * 64), ("PresetsBouquetsbin", 16 * 128),
                 ("GlimoraPresetsPatternsbin", 13 * 128), ("Presetssketchesbin", 5)]
        for name, size in cases:
            with self.subTest(name=name):
                result = self.run_generator(self.file(name, bytes(size)))
                self.assertEqual(0, result.returncode, result.stderr)

    def test_refuses_two_files_with_one_resource_name(self):
        first = self.file("Notes.txt", sub="one")
        second = self.file("Notes.txt", sub="two")
        result = self.run_generator(first, second)
        self.assertEqual(1, result.returncode)
        self.assertIn(first, result.stderr)
        self.assertIn(second, result.stderr)

    def test_every_printable_name_has_a_resource_name(self):
        generator = load_generator()
        alphabet = "aAbBzZ _.8'19-()#!~$%&"
        chance = random.Random(3000)
        for _ in range(20000):
            name = "".join(chance.choice(alphabet) for _ in range(chance.randint(1, 9)))
            resource = generator.resource_name(name)
            self.assertEqual(name, generator.payload_file_name(resource), resource)
            self.assertEqual(resource, resource.upper())
            self.assertFalse(resource.startswith("#"), resource)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
