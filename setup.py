"""The CMake build behind `pip install --no-build-isolation .`: the extension module lumo._core,
and in the package's lib/ folder the platform libraries and the plug-in it loads, all built
from this repository in build/wheel/."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\S+ VERSION (\S+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build" / "wheel"
        jobs = os.environ.get("JOBS", str(min(os.cpu_count() or 2, 6)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DLUMO_BUILD_TESTS=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "lumo_core_extension",
                        "-j", jobs], check=True)
        module = pathlib.Path(self.get_ext_fullpath(ext.name))
        module.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(build / "python" / "lumo" / module.name, module)
        # The files themselves, not the build tree's link to them: a wheel holds no links.
        lib = module.parent / "lib"
        lib.mkdir(exist_ok=True)
        for library in sorted((build / "lib").glob("*.so")):
            shutil.copy2(library.resolve(), lib / library.name)


setup(version=project_version(),
      ext_modules=[Extension("lumo._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
