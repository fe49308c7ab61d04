"""A tour of the HOOPS script commands, on the bench's built-in scene.

`make run` runs it; so does `build/release/bin/lumo-script examples/tour.py`. Every command of
the module "Hoops" runs once. After each, the tour prints what the command returned and what
the graphics system now holds on the view's picture segment. Around setAntiAlias, setShadow and
SetLineWidth it saves a picture of the view before and after, and prints where. It ends by saving
the scene as a metafile beside the pictures, printing its path, and loading it back.

Usage: tour.py [FOLDER]   (the pictures and the metafile go to FOLDER, by default a new folder
under the system's temporary folder, which the tour leaves for you to look at)

Scripts run with `import lumo` done and the global `Hoops` bound; nothing else is needed.
"""

import os
import sys
import tempfile

import lumo
import lumo.hoops

PICTURE = lumo.picture_key()


def heading(title):
    print()
    print(f"== {title} ==")


def ran(call, result):
    """Prints a call and what it returned; multi-line texts one line each."""
    if isinstance(result, str) and "\n" in result:
        print(f"{call} ->")
        for line in result.split("\n"):
            print(f"    {line}")
    else:
        print(f"{call} -> {result!r}")


def holds(what, value):
    print(f"  the picture now holds {what}: {value!r}")


PICTURES = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="lumo-tour-")
os.makedirs(PICTURES, exist_ok=True)


def picture(name):
    """Saves a picture of the view as it is now and prints its path."""
    try:
        path = lumo.snapshot(os.path.join(PICTURES, f"{name}.png"), width=400, height=300)
        print(f"  picture: {path}")
    except RuntimeError as error:  # no graphics device on this machine
        print(f"  no picture: {error}")


print(f"lumo-script tour: {len(lumo.commands('Hoops'))} commands in module Hoops:")
print("  " + ", ".join(lumo.commands("Hoops")))
print(f"picture segment key {PICTURE}; the scene has {len(lumo.render_ids())} nodes")

heading("Version: the graphics system's version")
ran("Hoops.Version()", Hoops.Version())

heading("ShowSystemOpts: the graphics system's options")
ran("Hoops.ShowSystemOpts()", Hoops.ShowSystemOpts())

heading("ShowDriverOpts: driver options and device information of the picture")
ran("Hoops.ShowDriverOpts()", Hoops.ShowDriverOpts())

heading("SetRenderingOpts: an option text passed straight to the picture")
holds("rendering options", lumo.hoops.show_rendering_options(PICTURE))
ran('Hoops.SetRenderingOpts("no lighting interpolation")',
    Hoops.SetRenderingOpts("no lighting interpolation"))
holds("rendering options", lumo.hoops.show_rendering_options(PICTURE))

heading("SetHeuristics: the same for heuristics")
ran('Hoops.SetHeuristics(options="backplane culling")',
    Hoops.SetHeuristics(options="backplane culling"))
holds("heuristics", lumo.hoops.show_heuristics(PICTURE))

heading("setAntiAlias: line and text anti-aliasing")
picture("1-before-antialias")
ran("Hoops.setAntiAlias(True)", Hoops.setAntiAlias(True))
holds("rendering options", lumo.hoops.show_rendering_options(PICTURE))
picture("2-after-antialias")

heading("setShadow: a simple shadow on the floor under segment \"1\"")
ran("Hoops.setShadow(on=True)", Hoops.setShadow(on=True))
holds("rendering options", lumo.hoops.show_rendering_options(PICTURE))
picture("3-after-shadow")

heading("SetLineWidth: the displayed line weight")
holds("line weight", lumo.hoops.show_line_weight(PICTURE))
ran("Hoops.SetLineWidth(3)", Hoops.SetLineWidth(3))
holds("line weight", lumo.hoops.show_line_weight(PICTURE))
picture("4-after-line-width")

heading("ShowErrors: the display of errors and warnings")


def refused_option():
    """Sends an option the graphics system does not know. The command only passes the text on,
    so it returns True all the same; what tells of the refusal is the graphics system's error
    (on stderr while errors are shown) and the options, which stay as they were."""
    before = lumo.hoops.show_rendering_options(PICTURE)
    sys.stdout.flush()  # the error goes to stderr: keep the two in order on a terminal
    returned = Hoops.SetRenderingOpts("no such option")
    sys.stderr.flush()
    kept = lumo.hoops.show_rendering_options(PICTURE) == before
    print(f'Hoops.SetRenderingOpts("no such option") -> {returned!r}, but the graphics system '
          f"refused the option: {'its options are unchanged' if kept else 'its options changed'}")


refused_option()
print("  (the graphics system reported the error above)")
ran("Hoops.ShowErrors(False)", Hoops.ShowErrors(False))
print("  system options now:", Hoops.ShowSystemOpts().replace("\n", ", "))
refused_option()
print("  (refused again, and this time the graphics system showed no error)")
ran("Hoops.ShowErrors(True)", Hoops.ShowErrors(True))

heading("ValidateRenderId: does a render id name an element of the scene?")
ids = lumo.render_ids()
first_shell = ids[1]
ran(f"Hoops.ValidateRenderId({first_shell})", Hoops.ValidateRenderId(first_shell))
# Deleting an entity behind the viewer's back leaves its render id stale: the viewer still
# knows the node, the graphics system no longer knows the key.
stale = ids[-1]
lumo.hoops.delete_by_key(stale[-1])
print(f"lumo.hoops.delete_by_key({stale[-1]}) deleted the entity of render id {stale}, "
      "the scene's last node")
try:
    Hoops.ValidateRenderId(stale)
except RuntimeError as error:
    print(f"Hoops.ValidateRenderId({stale}) raised RuntimeError: {error}")
print(f"  open segments after the failure: {lumo.hoops.open_depth()}")
try:
    Hoops.ValidateRenderId([12345])
except RuntimeError as error:
    print(f"Hoops.ValidateRenderId([12345]) raised RuntimeError: {error}")

heading("SaveHMF: the scene as a metafile, then loaded back")
path = os.path.join(PICTURES, "tour.hmf")
ran(f"Hoops.SaveHMF({path!r})", Hoops.SaveHMF(path))
with open(path, encoding="utf-8") as saved:
    lines = saved.read().splitlines()
print(f"  metafile: {path}")
print(f"  {len(lines)} lines, beginning")
for line in lines[:6]:
    print(f"    {line}")
lumo.load_scene(path)
print(f"lumo.load_scene({path!r}) -> the loaded scene has {len(lumo.render_ids())} nodes "
      "(the entity deleted above is not in it)")
holds("rendering options", lumo.hoops.show_rendering_options(PICTURE))
holds("line weight", lumo.hoops.show_line_weight(PICTURE))
valid = all(Hoops.ValidateRenderId(render_id) for render_id in lumo.render_ids())
print(f"  every render id of the loaded scene validates: {valid}")

print()
print(f"open segments at the end: {lumo.hoops.open_depth()}")
