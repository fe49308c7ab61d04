"""The parts of lumo-script's ways of running Python that are easier to say in Python: the
console (python3's prompt, also fed from a pipe) and the files a module name stands for.

lumo-script builds this file into the program and runs it in a namespace of its own; it
imports nothing of the bench, so it also runs under a plain python3 (tests/e2e/test_runner.py).
Each function imports the standard modules it needs when it runs, so that loading this file
imports nothing that a module in a script's folder could stand in for.
"""

import os
import sys


def _console_type():
    """An interactive console that remembers whether any statement failed."""
    import code

    class Console(code.InteractiveConsole):
        failed = False

        def showsyntaxerror(self, *args, **kwargs):
            self.failed = True
            super().showsyntaxerror(*args, **kwargs)

        def showtraceback(self):
            self.failed = True
            super().showtraceback()

    return Console


def _run_startup_file(namespace):
    """As Python's own prompt: the file named by PYTHONSTARTUP runs in __main__ first; its
    errors are shown and the console starts all the same."""
    path = None if sys.flags.ignore_environment else os.environ.get("PYTHONSTARTUP")
    if not path:
        return
    try:
        with open(path, "rb") as file:
            source = file.read()
    except OSError as error:
        sys.excepthook(type(error), error, None)
        return
    try:
        exec(compile(source, path, "exec"), namespace)
    except SystemExit:
        raise
    except BaseException as error:
        sys.excepthook(type(error), error, error.__traceback__.tb_next)


def _raw_input_off_a_terminal(prompt=""):
    """As Python's own prompt: off a terminal, the prompts (-i) go to stderr."""
    sys.stderr.write(prompt)
    sys.stderr.flush()
    line = sys.stdin.readline()
    if not line:
        raise EOFError
    return line[:-1] if line.endswith("\n") else line


def _feed(console, stream):
    """Fed from a pipe or a file: statement by statement as at the prompt, without the prompts
    and the banner, so the output is the script's alone. The end of input ends a block."""
    more = False
    for line in iter(stream.readline, ""):
        more = console.push(line[:-1] if line.endswith("\n") else line)
    if more:
        more = console.push("")
    if more:
        # Still open at the end of the input: what is left is run, or refused, as a file's end.
        source = "\n".join(console.buffer) + "\n"
        console.resetbuffer()
        try:
            compiled = compile(source, "<stdin>", "exec")
        except SyntaxError:
            console.showsyntaxerror("<stdin>")
        else:
            console.runcode(compiled)


def console(namespace, banner, after_program):
    """Runs the console in `namespace` on sys.stdin; returns the exit status: 1 when a
    statement fed from a pipe failed, else 0. `after_program`: the console of -i after a
    script, which runs no startup file and shows no banner."""
    session = _console_type()(namespace, filename="<stdin>")
    terminal = sys.stdin is not None and sys.stdin.isatty()
    if not terminal:
        session.raw_input = _raw_input_off_a_terminal
    if terminal or (sys.stdin is not None and sys.flags.interactive):
        if not after_program:
            _run_startup_file(namespace)
        if terminal:
            try:
                import readline
                import rlcompleter
                readline.set_completer(rlcompleter.Completer(namespace).complete)
                readline.parse_and_bind("tab: complete")
            except ImportError:
                pass
        if after_program or sys.flags.quiet:
            banner = ""
        session.interact(banner=banner, exitmsg="")
        return 0
    if sys.stdin is None:
        return 0
    _feed(session, sys.stdin)
    return 1 if session.failed else 0


def module_files(name):
    """The files `python3 -m name` would run, as paths: the module's file, or a package's
    __init__ and __main__; none when the name is found nowhere or cannot be looked up."""
    from importlib.machinery import PathFinder

    try:
        path = None
        parts = name.split(".")
        for end in range(1, len(parts) + 1):
            spec = PathFinder.find_spec(".".join(parts[:end]), path)
            if spec is None:
                return []
            path = spec.submodule_search_locations
        files = [spec.origin] if spec.has_location else []
        if path is not None:
            main = PathFinder.find_spec(name + ".__main__", path)
            if main is not None and main.has_location:
                files.append(main.origin)
        return [str(file) for file in files]
    except Exception:
        return []
