"""Reference pictures of the built-in scene, checked with pytest and lumo's plugin:

    pytest -p lumo.pytest_plugin examples/picture-tests
    pytest -p lumo.pytest_plugin examples/picture-tests --lumo-update-references

The session is the process's, so each test sets what its picture depends on."""

from lumo import Hoops

SIZE = {"width": 320, "height": 240}


def test_house_with_a_shadow(lumo_picture):
    Hoops.setShadow(True)
    Hoops.SetLineWidth(2)
    lumo_picture("house-shadow", **SIZE)


def test_house_without_a_shadow(lumo_picture):
    Hoops.setShadow(False)
    Hoops.SetLineWidth(2)
    lumo_picture("house", **SIZE)
