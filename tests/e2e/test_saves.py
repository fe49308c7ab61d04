"""End-to-end tests of what a save does to its target: `Hoops.SaveHMF` follows a link, keeps the
file's mode, refuses a file the user may not write, writes a FIFO as it is and rewrites a file
in place where the folder is not writable.

Run by ctest like test_bench.py (same environment), as the group SaveTargetsTests. Cases that
need a user without privileges run the bench as nobody when the tests run as root.
"""

import json
import os
import stat
import subprocess
import sys
import textwrap
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import BENCH, BenchTestCase, results_of, run_code  # noqa: E402

NOBODY = 65534
HEADER = ";; HMF V1.0 TEXT\n"

SAVE = """
    import json
    try:
        result, error = Hoops.SaveHMF({name!r}), None
    except RuntimeError as caught:
        result, error = None, str(caught)
    print(json.dumps([result, error, Hoops.SetLineWidth(2)]))
    """


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class SaveTargetsTests(BenchTestCase):
    def save(self, name):
        return results_of(run_code(SAVE.format(name=name)))

    def save_unprivileged(self, name):
        """Saves as a user without privileges: nobody when root (who may write any file)."""
        code = textwrap.dedent(SAVE.format(name=name))
        command = [BENCH, "-c", code]
        if os.geteuid() == 0:
            for root, folders, files in os.walk(self.folder.name):
                for entry in [root] + [os.path.join(root, f) for f in folders + files]:
                    os.lchown(entry, NOBODY, NOBODY)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       "--"] + command
            # A build tree in a folder that only root may enter (a private temporary folder,
            # say) cannot be run as nobody; the unit tests still cover these cases in a child
            # process that drops its privileges.
            # The probe runs a command, so that an interpreter that starts but cannot reach the
            # package (the python3 entry) is found out too.
            probe = subprocess.run(command[:-2] + ["-c", "Hoops.Version()"], capture_output=True,
                                   timeout=60)
            if probe.returncode != 0:
                self.skipTest("a session cannot be run as nobody from this build tree: " +
                              probe.stderr.decode("utf-8", "replace").strip())
        return results_of(subprocess.run(command, capture_output=True, timeout=60,
                                         encoding="utf-8", errors="replace"))

    def test_a_link_is_followed_and_stays_a_link(self):
        os.mkdir(self.path("real"))
        self.write("real/scene.hmf", "old\n")
        os.symlink("real/scene.hmf", self.path("link.hmf"))
        self.assertEqual(self.save(self.path("link.hmf")), [True, None, True])
        self.assertEqual(os.readlink(self.path("link.hmf")), "real/scene.hmf")
        self.assertTrue(read(self.path("real/scene.hmf")).startswith(HEADER))
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["link.hmf", "real"])
        self.assertEqual(os.listdir(self.path("real")), ["scene.hmf"])

    def test_the_mode_of_the_file_is_kept(self):
        target = self.write("scene.hmf", "old\n")
        os.chmod(target, 0o600)
        self.assertEqual(self.save(target), [True, None, True])
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o600)
        self.assertTrue(read(target).startswith(HEADER))

    def test_a_fifo_is_written_as_it_is(self):
        fifo = self.path("pipe.hmf")
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(read(fifo)))
        reader.start()
        try:
            self.assertEqual(self.save(fifo), [True, None, True])
        finally:
            reader.join(timeout=60)
        self.assertTrue(received and received[0].startswith(HEADER))
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertEqual(os.listdir(self.folder.name), ["pipe.hmf"])

    def test_a_file_the_user_may_not_write_is_refused(self):
        target = self.write("scene.hmf", "old\n")
        os.chmod(target, 0o444)
        result, error, works = self.save_unprivileged(target)
        self.assertIsNone(result)
        self.assertEqual(error, f'cannot write the metafile "{target}": Permission denied')
        self.assertTrue(works)
        self.assertEqual(read(target), "old\n")
        self.assertEqual(os.listdir(self.folder.name), ["scene.hmf"])

    def test_a_writable_file_in_a_folder_that_is_not_is_rewritten_in_place(self):
        os.mkdir(self.path("shut"))
        target = self.write("shut/scene.hmf", "old\n")
        inode = os.stat(target).st_ino
        os.chmod(self.path("shut"), 0o555)
        self.addCleanup(os.chmod, self.path("shut"), 0o755)
        self.assertEqual(self.save_unprivileged(target), [True, None, True])
        self.assertTrue(read(target).startswith(HEADER))
        self.assertEqual(os.stat(target).st_ino, inode)
        self.assertEqual(os.listdir(self.path("shut")), ["scene.hmf"])


if __name__ == "__main__":
    unittest.main()
