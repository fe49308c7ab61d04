"""The types and help of lumo: mypy --strict accepts a script using every function with the
package's stubs, and lumo.testing and lumo.pytest_plugin themselves; the stubs name every
public function and class of the package and of lumo.hoops, so that none goes untyped; and
help() lists each with its signature, wherever it is defined.

Run by ctest with LUMO_PACKAGE_PARENT naming the build tree's python/ folder; the group is
StubsTests.
"""

import ast
import inspect
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_PARENT = os.environ.get("LUMO_PACKAGE_PARENT", "")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def mypy(*arguments):
    env = dict(os.environ, MYPYPATH=PACKAGE_PARENT)
    return subprocess.run([PYTHON, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", os.devnull, *arguments], capture_output=True,
                          text=True, env=env, timeout=300)


def stub_names(name):
    with open(os.path.join(PACKAGE_PARENT, "lumo", name), encoding="utf-8") as file:
        tree = ast.parse(file.read())
    return {node.name for node in tree.body
            if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


class StubsTests(unittest.TestCase):
    def test_mypy_strict_accepts_a_script_using_every_function(self):
        for arguments in ([os.path.join(HERE, "uses_lumo.py")],
                          [os.path.join(PACKAGE_PARENT, "lumo", "testing.py"),
                           os.path.join(PACKAGE_PARENT, "lumo", "pytest_plugin.py")]):
            with self.subTest(arguments=arguments):
                process = mypy(*arguments)
                self.assertEqual(process.returncode, 0, process.stdout + process.stderr)

    def test_the_stubs_name_every_public_function_and_class(self):
        sys.path.insert(0, PACKAGE_PARENT)
        import lumo
        for module, stub in ((lumo, "__init__.pyi"), (lumo.hoops, "hoops.pyi")):
            public = {name for name, value in inspect.getmembers(module)
                      if not name.startswith("_")
                      and (inspect.isroutine(value) or inspect.isclass(value))}
            with self.subTest(module=module.__name__):
                self.assertEqual(public - stub_names(stub), set())

    def test_help_lists_every_function_with_its_signature(self):
        import pydoc
        sys.path.insert(0, PACKAGE_PARENT)
        import lumo
        for module in (lumo, lumo.hoops):
            text = pydoc.plain(pydoc.render_doc(module))
            for name, value in inspect.getmembers(module, inspect.isroutine):
                if not name.startswith("_"):
                    with self.subTest(function=f"{module.__name__}.{name}"):
                        self.assertIn(f"{name}{inspect.signature(value)}", text)


if __name__ == "__main__":
    unittest.main()
