"""app/python/runner.py under a plain python3: the files a module name stands for (what a trace
must never replace), and the console fed from a pipe."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("LUMO_APP_PYTHON_DIR",
                                  os.path.join(os.path.dirname(__file__), "..", "..", "app",
                                               "python")))
import runner  # noqa: E402


class ModuleFilesTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        files = ["plain.py", "tool/__init__.py", "tool/__main__.py", "tool/part.py",
                 "bare/__init__.py"]
        for name in files:
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as file:
                file.write("")
        sys.path.insert(0, root)

    @classmethod
    def tearDownClass(cls):
        sys.path.remove(cls.folder.name)
        cls.folder.cleanup()

    def test_files_of_each_kind_of_name(self):
        def inside(*parts):
            return os.path.join(self.folder.name, *parts)
        cases = [
            ("plain", [inside("plain.py")]),
            ("tool", [inside("tool", "__init__.py"), inside("tool", "__main__.py")]),
            ("tool.part", [inside("tool", "part.py")]),
            ("bare", [inside("bare", "__init__.py")]),  # a package without __main__
            ("no_such_module", []),
            ("no_such_package.part", []),
            ("plain.part", []),  # a module is no package
            ("tool..part", []),  # a name that cannot be looked up
            ("sys", []),  # built in: no file
        ]
        for name, files in cases:
            with self.subTest(name=name):
                self.assertEqual(runner.module_files(name), files)


class ConsoleTests(unittest.TestCase):
    def run_console(self, text):
        output, errors = io.StringIO(), io.StringIO()
        stdin = sys.stdin
        sys.stdin = io.StringIO(text)
        try:
            with contextlib.redirect_stdout(output), contextlib.redirect_stderr(errors):
                status = runner.console({"__name__": "__main__"}, "banner", False)
        finally:
            sys.stdin = stdin
        return status, output.getvalue(), errors.getvalue()

    def test_statements_from_a_pipe(self):
        cases = [
            # text, status, output, what stderr holds (None: nothing)
            ("x = 2\nprint(x * 3)\n", 0, "6\n", None),
            # A failed statement is shown; the next ones run; the status says it failed.
            ("1 / 0\nprint('after')\n", 1, "after\n", "ZeroDivisionError"),
            ("def f(:\nprint('after')\n", 1, "after\n", "SyntaxError"),
            # A block still open at the end of the input runs as a file's end would.
            ("for i in range(2):\n    print(i)", 0, "0\n1\n", None),
            ("", 0, "", None),
        ]
        for text, status, output, errors in cases:
            with self.subTest(text=text):
                got_status, got_output, got_errors = self.run_console(text)
                self.assertEqual((got_status, got_output), (status, output))
                if errors is None:
                    self.assertEqual(got_errors, "")
                else:
                    self.assertIn(errors, got_errors)


if __name__ == "__main__":
    unittest.main()
