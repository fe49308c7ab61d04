"""End-to-end tests of the Python side of commands in lumo-script: the lumo.Command type as
plain Python code can reach it, the messages of calls that do not fit, and the Python protocols
arguments follow.

Run by ctest (one test per group), with the environment of test_bench.py.
"""

import json
import textwrap
import unittest

from test_bench import BenchTestCase, results_of, run

# Runs each source of CASES in one bench run and prints, per case, what it raised, the open
# segment depth after it and whether the next command works: every failure must leave the
# session usable.
CASE_RUNNER = textwrap.dedent("""
    import array, json, os, pathlib

    class Index:
        # An integer as a numpy integer is one: not an int, but with __index__.
        def __init__(self, value):
            self.value = value
        def __index__(self):
            return self.value

    class BadIndex:
        def __index__(self):
            raise ValueError("no index here")

    class Nested:
        # An __index__ that runs the same command while the outer call is being made.
        def __index__(self):
            Hoops.SetLineWidth(5)
            return 7

    class Path(os.PathLike):
        def __init__(self, path):
            self.path = path
        def __fspath__(self):
            return self.path

    cases = json.loads(CASES)
    out = []
    for source in cases:
        try:
            value = eval(source)
            caught = ["no exception", repr(value)]
        except Exception as error:
            caught = [type(error).__name__, str(error)]
        out.append(caught + [lumo.hoops.open_depth(), Hoops.SetLineWidth(1)])
    print(json.dumps(out))
    """)


def run_cases(test, cases, *options):
    """Runs (source, exception, message) cases: the exception's type must be the one given and
    its message must hold the text given (or equal it, for a text starting with '=')."""
    code = CASE_RUNNER.replace("CASES", repr(json.dumps([case[0] for case in cases])))
    process = run(*options, "-c", code, cwd=test.folder.name)
    for (source, kind, message), (caught_kind, caught_message, depth, works) in \
            zip(cases, results_of(process)):
        with test.subTest(code=source):
            test.assertEqual(caught_kind, kind, caught_message)
            if message.startswith("="):
                test.assertEqual(caught_message, message[1:])
            else:
                test.assertIn(message, caught_message)
            test.assertEqual([depth, works], [0, True])


class CommandTypeTests(BenchTestCase):
    """Every slot of lumo.Command that Python code can reach checks the object it is given."""

    CASES = [
        ("lumo.Command.__call__(None)", "TypeError", "requires a 'lumo.Command' object"),
        ("lumo.Command.__call__(1, 2)", "TypeError", "requires a 'lumo.Command' object"),
        ("lumo.Command.__repr__(None)", "TypeError", "requires a 'lumo.Command' object"),
        ("lumo.Command.__get__(None, None)", "TypeError", "requires a 'lumo.Command' object"),
        ("lumo.Command.name.fget(None)", "TypeError", "=lumo.Command: expected a command, got NoneType"),
        ("lumo.Command.qualified_name.fget('x')", "TypeError", "expected a command, got str"),
        ("lumo.Command.__new__(lumo.Command)", "TypeError",
         "=object.__new__(lumo.Command) is not safe, use lumo.Command.__new__()"),
        ("object.__new__(lumo.Command)", "TypeError",
         "=object.__new__(lumo.Command) is not safe, use lumo.Command.__new__()"),
        ("lumo.Command()", "TypeError", "cannot create 'lumo.Command' instances"),
        ("type('Sub', (lumo.Command,), {})", "TypeError", "not an acceptable base type"),
        ("__import__('copy').copy(Hoops.Version)", "TypeError", "cannot pickle"),
        # The same slots on a real command work.
        ("lumo.Command.__call__(Hoops.SetLineWidth, 2)", "no exception", "True"),
        ("lumo.Command.__repr__(Hoops.SetLineWidth)", "no exception", "<command Hoops.SetLineWidth(width)>"),
        ("lumo.Command.name.fget(Hoops.Version)", "no exception", "'Version'"),
        ("lumo.Command.qualified_name.fget(Hoops.Version)", "no exception", "'Hoops.Version'"),
        ("type(Hoops.Version).__call__(Hoops.Version) == Hoops.Version()", "no exception", "True"),
    ]

    def test_each_slot_checks_its_object(self):
        run_cases(self, self.CASES)

    def test_commands_survive_their_module_and_cycles(self):
        # A command kept after its module object is gone still runs, and one in a reference
        # cycle through its __dict__ is collected without harm; a weak reference to it, as to
        # a function, ends with it.
        process = run("-c", textwrap.dedent("""
            import gc, json, sys, weakref
            keep = Hoops.SetLineWidth
            keep.me = keep
            weak = weakref.ref(keep)
            import builtins
            del sys.modules["Hoops"], globals()["Hoops"], builtins.Hoops
            gc.collect()
            first = keep(2)
            alive = weak() is keep
            del keep
            gc.collect()
            import lumo
            print(json.dumps([first, alive, weak() is None, lumo.hoops.open_depth()]))
            """))
        self.assertEqual(results_of(process), [True, True, True, 0])


class CallMessagesTests(BenchTestCase):
    """A call that does not fit names the command and the argument, in Python's words, and
    shows a long value cut to a readable length."""

    CASES = [
        # A text without a narrow form, refused by the command's run.
        ("Hoops.SetRenderingOpts('a\\0b')", "ValueError",
         '=Hoops.SetRenderingOpts: argument "options": position 1 of the text holds a NUL character'),
        ("Hoops.SetHeuristics('\\ud800')", "ValueError",
         'Hoops.SetHeuristics: argument "options": position 0 of the text holds the surrogate value U+D800'),
        ("Hoops.SetHeuristics(options='ok\\udfff')", "ValueError",
         'Hoops.SetHeuristics: argument "options": position 2 of the text'),
        # SaveHMF keeps its own refusal of such a name.
        ("Hoops.SaveHMF('a\\0b.hmf')", "RuntimeError",
         '=Error: "Hoops.saveHMF" - file name has characters that cannot be saved'),
        # Python's type names.
        ("Hoops.SetLineWidth('3')", "TypeError", '=Hoops.SetLineWidth: argument "width" expects int, got str'),
        ("Hoops.setAntiAlias(1)", "TypeError", '=Hoops.setAntiAlias: argument "on" expects bool, got int'),
        ("Hoops.SetLineWidth([3])", "TypeError", '=Hoops.SetLineWidth: argument "width" expects int, got list'),
        ("Hoops.SetRenderingOpts(('a',))", "TypeError", 'argument "options" expects str, got tuple'),
        # The shape of a call is checked before any of its values, as the call by name does.
        ("Hoops.SetLineWidth('a', 2)", "TypeError", "=Hoops.SetLineWidth: takes 1 argument, 2 given"),
        ("Hoops.SetLineWidth(1, width='x')", "TypeError", '=Hoops.SetLineWidth: argument "width" given twice'),
        ("Hoops.SetLineWidth(width='x', wdth=1)", "TypeError", 'Hoops.SetLineWidth: unknown argument "wdth"'),
        # Long values are cut, with their length.
        ("Hoops.SetLineWidth(10**300)", "OverflowError",
         '=Hoops.SetLineWidth: argument "width" expects int, 1' + '0' * 199 +
         '... (301 characters in all) is out of range'),
        ("Hoops.ValidateRenderId([1, 2**70])", "OverflowError",
         'expects list of ids, 1180591620717411303424 at position 1 is out of range'),
        ("Hoops.SetLineWidth(**{'w' * 10**6: 1})", "TypeError",
         '=Hoops.SetLineWidth: unknown argument "' + 'w' * 200 + '" (arguments: width)'
         ' (the name has 1000000 characters; the first 200 are shown)'),
        # Keyword names that are no plain text, escaped by the infrastructure's one rule.
        ("Hoops.SetLineWidth(**{'\\ud800': 1})", "TypeError",
         '=Hoops.SetLineWidth: unknown argument "\\xed\\xa0\\x80" (arguments: width)'),
        ("Hoops.Version(**{'a\"b\\n': 1})", "TypeError",
         '=Hoops.Version: unknown argument "a\\"b\\x0a" (takes no arguments)'),
    ]

    def test_each_message(self):
        run_cases(self, self.CASES)


class ProtocolsTests(BenchTestCase):
    """An int argument takes what operator.index takes, a render id any sequence of such, a
    text an os.PathLike."""

    CASES = [
        ("Hoops.SetLineWidth(Index(3))", "no exception", "True"),
        ("Hoops.SetLineWidth(width=Index(-2**31))", "no exception", "True"),
        ("Hoops.SetLineWidth(Index(2**31))", "OverflowError",
         '=Hoops.SetLineWidth: argument "width" expects int, 2147483648 is out of range'),
        ("Hoops.SetLineWidth(BadIndex())", "ValueError", "=no index here"),
        # A call made while converting another's value neither fails nor leaks its value.
        ("Hoops.SetLineWidth(Nested()) and lumo.hoops.show_line_weight(lumo.picture_key())",
         "no exception", "7.0"),
        ("Hoops.SetLineWidth(True)", "TypeError", "expects int, got bool"),
        ("Hoops.SetLineWidth(2.0)", "TypeError", "expects int, got float"),
        ("Hoops.setShadow(Index(1))", "TypeError", '=Hoops.setShadow: argument "on" expects bool, got Index'),
        ("Hoops.ValidateRenderId(tuple(Index(i) for i in lumo.render_ids()[0]))", "no exception", "True"),
        ("Hoops.ValidateRenderId(array.array('Q', lumo.render_ids()[-1]))", "no exception", "True"),
        ("Hoops.ValidateRenderId(range(0))", "RuntimeError", "RenderId does not represent a scene node"),
        ("Hoops.ValidateRenderId([Index(-1)])", "OverflowError", "-1 at position 0 is out of range"),
        ("Hoops.ValidateRenderId([Index(1), 2.5])", "TypeError", "expects list of ids, got float at position 1"),
        ("Hoops.ValidateRenderId([1, BadIndex()])", "ValueError", "=no index here"),
        ("Hoops.ValidateRenderId(b'\\x01')", "TypeError", "expects list of ids, got bytes"),
        ("Hoops.ValidateRenderId({1: 2})", "TypeError", "expects list of ids, got dict"),
        ("Hoops.SaveHMF(pathlib.Path('a.hmf')) and os.path.getsize('a.hmf') > 0", "no exception", "True"),
        ("Hoops.SaveHMF(filename=Path(b'b.hmf')) and os.path.exists('b.hmf')", "no exception", "True"),
        ("Hoops.SaveHMF(pathlib.Path('c.txt'))", "RuntimeError", 'not a valid ".hmf" file name'),
        ("Hoops.SaveHMF(Path(3))", "TypeError", "__fspath__() to return str or bytes, not int"),
        ("Hoops.SaveHMF(b'x.hmf')", "TypeError", "expects str, got bytes"),
    ]

    def test_each_protocol(self):
        run_cases(self, self.CASES)


class PlainValuesTests(BenchTestCase):
    """A plain int or bool by position, which a command of one such input takes without the
    general conversion, is taken and refused at the same edges and in the same words."""

    WEIGHTS = "lumo.hoops.show_line_weight(lumo.picture_key())"
    CASES = [
        # CPython keeps an int below 2**30 in one digit and larger ones in more.
        (f"[Hoops.SetLineWidth(v) and {WEIGHTS} for v in (0, 1, 2**30 - 1, 2**30, 2**31 - 1)]",
         "no exception", "[0.0, 1.0, 1073741823.0, 1073741824.0, 2147483647.0]"),
        ("[Hoops.SetLineWidth(v) for v in (-1, -2**30, -2**31)]", "no exception",
         "[True, True, True]"),
        ("Hoops.SetLineWidth(2**31)", "OverflowError",
         '=Hoops.SetLineWidth: argument "width" expects int, 2147483648 is out of range'),
        ("Hoops.SetLineWidth(-2**31 - 1)", "OverflowError",
         '=Hoops.SetLineWidth: argument "width" expects int, -2147483649 is out of range'),
        ("Hoops.SetLineWidth(2**64)", "OverflowError", "18446744073709551616 is out of range"),
        ("Hoops.setShadow(None)", "TypeError", '=Hoops.setShadow: argument "on" expects bool, got NoneType'),
        ("Hoops.ShowErrors(0)", "TypeError", '=Hoops.ShowErrors: argument "on" expects bool, got int'),
        ("[Hoops.setAntiAlias(False), Hoops.setAntiAlias(on=True), Hoops.setAntiAlias(True)]",
         "no exception", "[True, True, True]"),
    ]

    def test_each_value(self):
        run_cases(self, self.CASES)


if __name__ == "__main__":
    unittest.main()
