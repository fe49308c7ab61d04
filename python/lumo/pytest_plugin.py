"""The pytest plugin of lumo: the fixture lumo_picture and the option --lumo-update-references.
Registered as a pytest11 entry point where lumo is installed, and loadable with
`pytest -p lumo.pytest_plugin`. lumo itself (and so the session) is imported at the first use
of the fixture, not when pytest loads the plugin.

    def test_house(lumo_picture):
        Hoops.setShadow(True)
        lumo_picture("house-shadow", width=320, height=240)

compares the HOOPS view's picture with references/house-shadow.png beside the test file."""

import pathlib
import typing

import pytest


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("lumo", "lumo reference pictures")
    group.addoption("--lumo-update-references", action="store_true", default=False,
                    help="write the reference pictures anew from what the tests picture, "
                         "instead of comparing with them")


class PictureCheck(typing.Protocol):
    def __call__(self, name: str, *, width: int = ..., height: int = ..., tolerance: int = ...,
                 max_differing: int = ...) -> pathlib.Path: ...


@pytest.fixture
def lumo_picture(request: pytest.FixtureRequest) -> PictureCheck:
    """lumo_picture(name, *, width=800, height=600, tolerance=0, max_differing=0): compares
    the HOOPS view's picture now with the reference references/<name>.png beside the test file
    (lumo.testing.assert_picture_matches; failures go to references/lumo-failures/), or, under
    --lumo-update-references, writes it. Returns the reference's path."""
    update = bool(request.config.getoption("--lumo-update-references"))
    folder = pathlib.Path(str(request.path)).parent / "references"

    def check(name: str, *, width: int = 800, height: int = 600, tolerance: int = 0,
              max_differing: int = 0) -> pathlib.Path:
        __tracebackhide__ = True  # the failure is the comparison's message
        import lumo
        import lumo.testing
        reference = folder / f"{name}.png"
        if update:
            folder.mkdir(parents=True, exist_ok=True)
            lumo.snapshot(reference, width, height)
            return reference
        if not reference.exists():
            pytest.fail(f"no reference picture {reference}: run pytest with "
                        "--lumo-update-references to write it", pytrace=False)
        lumo.testing.assert_picture_matches(lumo.picture(width, height), reference,
                                            tolerance=tolerance, max_differing=max_differing)
        return reference

    return check
