/*
 * Turns the HOOPS view into RGBA pixels or PNG bytes for Python and for the command line, and
 * reads or sets the camera it is seen through. The Python entry points check their arguments
 * first, then take the view from the current BenchContext. Snapshots, raw pixels and PNG bytes all
 * go through RenderView, so they agree on segment and camera; PictureTexts then describes the same
 * view for the PNG's text chunks. SetCamera changes the camera that the next picture uses. The
 * options travel separately: ApplyPictureOption fills a PictureOptions while the command line is
 * read, and WriteSnapshotAtEnd uses it after the script.
 */
#include "Pictures.h"

#include "BenchContext.h"
#include "BenchOptions.h"
#include "LumoFunction.h"
#include "PythonErrors.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/Camera.h>
#include <render/PictureCamera.h>
#include <render/Render.h>
#include <textforms/ShownText.h>

#include <pybind11/stl.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

namespace {

// "800x600": two decimal numbers; the range is checked where the picture is made. A number
// too large for an int is taken as INT_MAX, which that check refuses, with the side as given.
struct SizeText {
    int sides[2] = {0, 0};
    std::string parts[2];
};

// Splits at the first 'x', so "800x600" gives the parts "800" and "600". In "800x600x2" the second
// part is "600x2", where the number ends before the text does, and the whole is refused. A sign is
// not refused here: "-5x600" parses, and the range check then names "-5".
std::optional<SizeText> parseSize(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    SizeText size;
    size.parts[0] = text.substr(0, x);
    size.parts[1] = text.substr(x + 1);
    for (int i = 0; i < 2; ++i) {
        const std::string& part = size.parts[i];
        const auto [end, ec] =
            std::from_chars(part.data(), part.data() + part.size(), size.sides[i]);
        // from_chars stops at the first character that is no digit, so the end must be compared as
        // well as the error code. For a number out of range it still moves past the digits, which
        // lets such a part through to the clamp below.
        if (part.empty() || end != part.data() + part.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range)) {
            return std::nullopt;
        }
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves the int untouched when the number does not fit, so it would still
            // hold 0 here. The sign decides which limit stands in for it.
            size.sides[i] = part.front() == '-' ? INT_MIN : INT_MAX;
        }
    }
    return size;
}

// Gives a mutable reference because SetCamera writes through it: the new values must land in the
// camera that RenderView reads later.
LumoCore::ACamera& hoopsCamera() {
    return *BenchContext::Current().session.GetHoopsView().GetCamera();
}

py::tuple vectorTuple(const LumoCore::ACamera::Vector& v) {
    return py::make_tuple(v.x, v.y, v.z);
}

// The keys are the keyword names of set_camera, so a script can keep the dict and restore the view
// with lumo.set_camera(**saved). The tuples are copies; changing the dict does not move the
// camera.
py::dict Camera() {
    const LumoCore::ACamera& c = hoopsCamera();
    py::dict out;
    out["position"] = vectorTuple(c.position);
    out["target"] = vectorTuple(c.target);
    out["up"] = vectorTuple(c.up);
    out["field"] = py::make_tuple(c.fieldWidth, c.fieldHeight);
    return out;
}

// A tuple or list of `count` real numbers (int or float, not bool), each finite.
std::vector<double> numbers(py::handle value, std::size_t count, const char* name) {
    const std::string where = std::string("lumo.set_camera: ") + name;
    // Strings, generators and arrays are refused here by type, before the length is looked at.
    if (!PyTuple_Check(value.ptr()) && !PyList_Check(value.ptr())) {
        throw py::type_error(where + " must be a tuple of " + std::to_string(count) +
                             " numbers, got " + TypeName(value));
    }
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != count) {
        throw py::value_error(where + " must have " + std::to_string(count) + " numbers, not " +
                              std::to_string(items.size()));
    }
    std::vector<double> out;
    for (py::handle item : items) {
        // Python's bool is a subclass of int, so True would pass PyLong_Check; it has to be ruled
        // out first.
        if (PyBool_Check(item.ptr()) || !(PyLong_Check(item.ptr()) || PyFloat_Check(item.ptr()))) {
            throw py::type_error(where + " must hold numbers, got " + TypeName(item));
        }
        const double d = PyFloat_AsDouble(item.ptr());
        // -1.0 is both a valid coordinate and the error value of PyFloat_AsDouble, so the pending
        // Python error tells them apart. An int such as 10**400 sets OverflowError, which is
        // cleared and raised again with the argument's name and the value; the clearing comes
        // first because ShownRepr calls back into Python.
        if (d == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
                throw py::error_already_set();
            }
            PyErr_Clear();
            RaiseOverflow(where + " holds " + textforms::ShownText(ShownRepr(item)) +
                          ", which is beyond float's range");
        }
        // Python floats can be nan or inf, which convert without an error and so reach this test.
        if (!std::isfinite(d)) {
            throw py::value_error(where + " holds " + ShownRepr(item) + ", which is not finite");
        }
        out.push_back(d);
    }
    return out;
}

// None means "keep what is there". The output is assigned after all three numbers have passed, so
// a bad third number leaves the vector as it was.
void setVector(py::handle value, const char* name, LumoCore::ACamera::Vector& out) {
    if (value.is_none()) {
        return;
    }
    const std::vector<double> v = numbers(value, 3, name);
    out = {v[0], v[1], v[2]};
}

// Works on a copy and commits last: the five fields are copied, the given ones replaced, the
// result checked as a whole, and then the live camera is written. With field=(4, 3) alone, the
// position, target and up checked are the present ones. A throw before the commit leaves the
// view's camera untouched.
void SetCamera(py::handle position, py::handle target, py::handle up, py::handle field) {
    LumoCore::ACamera& camera = hoopsCamera();
    LumoCore::ACamera changed;
    changed.position = camera.position;
    changed.target = camera.target;
    changed.up = camera.up;
    changed.fieldWidth = camera.fieldWidth;
    changed.fieldHeight = camera.fieldHeight;
    setVector(position, "position", changed.position);
    setVector(target, "target", changed.target);
    setVector(up, "up", changed.up);
    if (!field.is_none()) {
        const std::vector<double> f = numbers(field, 2, "field");
        changed.fieldWidth = f[0];
        changed.fieldHeight = f[1];
    }
    try {
        // The check runs on the same PictureCamera conversion that RenderView hands to the
        // renderer, so it judges the camera as a picture would use it. Keep the two conversions
        // alike.
        hoops::render::CheckCamera(hoops::render::PictureCamera(changed));
    } catch (const std::invalid_argument& e) {
        throw py::value_error(std::string("lumo.set_camera: ") + e.what());
    }
    // Copied field by field rather than as a whole object: the local camera was filled with these
    // five fields and holds defaults in whatever else the type has.
    camera.position = changed.position;
    camera.target = changed.target;
    camera.up = changed.up;
    camera.fieldWidth = changed.fieldWidth;
    camera.fieldHeight = changed.fieldHeight;
    hoops::NoteChange(); // the picture is seen anew
}

// Shared by the functions that take a width or height; the function name passed in goes into the
// messages, so a script sees the call it made, such as lumo.view.
int sizeArgument(py::handle value, const char* name, const char* function = "lumo.snapshot") {
    const std::string where = std::string(function) + ": " + name;
    // An int, or what stands for one (__index__), as commands take them; not a bool.
    py::object index;
    // A bool skips the conversion and leaves the index null, which leads to the same TypeError as
    // a value that is no integer.
    if (!PyBool_Check(value.ptr())) {
        index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        // A TypeError from the conversion is dropped in favour of the clearer message below. Other
        // errors, such as one raised inside a script's own __index__, go to the caller unchanged.
        if (!index && !PyErr_ExceptionMatches(PyExc_TypeError)) {
            throw py::error_already_set();
        }
        PyErr_Clear();
    }
    if (!index) {
        throw py::type_error(where + " must be an int, got " + TypeName(value));
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // An int beyond long long sets the overflow flag and raises nothing, so 10**30 arrives here
    // and gets the ordinary range message. The message shows the converted int, not the object
    // that was passed.
    if (overflow != 0 || n < 1 || n > hoops::render::kMaxImageSide) {
        throw py::value_error(where + " must be from 1 to " +
                              std::to_string(hoops::render::kMaxImageSide) + ", not " +
                              ShownRepr(index));
    }
    return static_cast<int>(n);
}

// A zlib level, 0 to 9, as an int (or what stands for one); not a bool.
int compressionArgument(py::handle value) {
    const char* const where = "lumo.snapshot: compression";
    // PyIndex_Check asks whether the type has __index__ without running it. What __index__ itself
    // raises, a TypeError included, therefore passes through below, unlike in sizeArgument.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(std::string(where) + " must be an int, got " + TypeName(value));
    }
    const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) {
        throw py::error_already_set();
    }
    int overflow = 0;
    const long long level = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0 || level < hoops::render::kPngFastest ||
        level > hoops::render::kPngSmallest) {
        throw py::value_error(std::string(where) + " must be from " +
                              std::to_string(hoops::render::kPngFastest) + " (quickest) to " +
                              std::to_string(hoops::render::kPngSmallest) +
                              " (smallest file), not " + ShownRepr(index));
    }
    return static_cast<int>(level);
}

py::object Snapshot(py::handle pathObject, py::handle widthObject, py::handle heightObject,
                    py::handle compressionObject) {
    const py::module_ os = py::module_::import("os");
    // Tested here so that a wrong type, such as an int, is reported in lumo.snapshot's name and
    // before the sizes are looked at.
    if (!PyUnicode_Check(pathObject.ptr()) && !PyBytes_Check(pathObject.ptr()) &&
        !py::isinstance(pathObject, os.attr("PathLike"))) {
        throw py::type_error("lumo.snapshot: path must be a str, bytes or os.PathLike, got " +
                             TypeName(pathObject));
    }
    const int width = sizeArgument(widthObject, "width");
    const int height = sizeArgument(heightObject, "height");
    const int compression = compressionArgument(compressionObject);
    // Two forms of the path are needed. fsdecode gives a str even for a bytes path, as
    // pathlib.Path takes no bytes; fsencode gives the file system's bytes for the C++ writer.
    // Names that are not valid text survive the round trip where Python's file system encoding
    // uses surrogateescape.
    const py::object fsPath = os.attr("fsdecode")(os.attr("fspath")(pathObject));
    const std::string path = os.attr("fsencode")(fsPath).cast<std::string>();
    // A C string ends at the first NUL, so "a\0b" could name the file "a" once it reached the
    // system.
    if (path.empty() || path.find('\0') != std::string::npos) {
        throw py::value_error("lumo.snapshot: path must be a file name without NUL characters");
    }
    try {
        WriteSnapshot(BenchContext::Current().session.GetHoopsView(), path, width, height,
                      compression);
    } catch (const hoops::render::RenderUnavailable&) {
        // Rethrown ahead of the broader handlers, so that a missing graphics device is not
        // reported as a bad argument or as a failed file write.
        throw;
    } catch (const std::invalid_argument& e) {
        throw py::value_error(std::string("lumo.snapshot: ") + e.what());
    } catch (const std::runtime_error& e) {
        // The file could not be written; the message names the path and the reason.
        PyErr_SetString(PyExc_OSError, e.what());
        throw py::error_already_set();
    }
    // Built from the path as the caller gave it; a relative path stays relative.
    return py::module_::import("pathlib").attr("Path")(fsPath);
}

// The shortest text that reads back as the same double.
std::string FormatNumber(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code needs no test. to_chars also
    // ignores the locale: 0.5 is written with a point everywhere.
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, result.ptr);
}

std::string Triple(const LumoCore::ACamera::Vector& v) {
    return "(" + FormatNumber(v.x) + ", " + FormatNumber(v.y) + ", " + FormatNumber(v.z) + ")";
}

// What a picture says of how it was made, as PNG text chunks: so that a picture that differs
// from a reference shows whether the device, the camera, the size or the options changed.
hoops::render::PngTexts PictureTexts(Lumo::HOOPS::View3DHoops& view, int width, int height) {
    const hoops::render::Device device = hoops::render::GraphicsDevice();
    // Finds the driver's own version inside the OpenGL version text. In "X Mesa Y" the match is at
    // 2, and skipping the five characters of "Mesa " keeps the rest from 7, "Y".
    const std::size_t mesa = device.version.find("Mesa ");
    // Camera and options are read at the time of this call, not taken from a finished image.
    // Callers must render and describe without changing the view in between, or the texts would
    // tell of another picture.
    const LumoCore::ACamera& camera = *view.GetCamera();
    const HC_KEY picture = view.GetPictureKey();
    const std::optional<double> weight = hoops::ShowLineWeight(picture);
    return {
        {"Software", "lumo " LUMO_SCRIPT_VERSION},
        {"Renderer", device.renderer},
        {"Mesa", mesa == std::string::npos ? "none" : device.version.substr(mesa + 5)},
        {"OpenGL", device.version},
        {"Camera", "position=" + Triple(camera.position) + " target=" + Triple(camera.target) +
                       " up=" + Triple(camera.up) + " field=(" + FormatNumber(camera.fieldWidth) +
                       ", " + FormatNumber(camera.fieldHeight) + ")"},
        {"Size", std::to_string(width) + "x" + std::to_string(height)},
        {"Rendering options", hoops::ShowRenderingOptions(picture)},
        {"Driver options", hoops::ShowDriverOptions(picture)},
        {"Heuristics", hoops::ShowHeuristics(picture)},
        {"Line weight", weight ? FormatNumber(*weight) : "none"},
    };
}

// The one place where the view's segment and camera meet the renderer. Callers from Python have
// already checked the sizes with sizeArgument, those from the command line with
// ApplyPictureOption.
hoops::render::Image RenderView(Lumo::HOOPS::View3DHoops& view, int width, int height) {
    return hoops::render::RenderSegment(
        view.GetPictureKey(), hoops::render::PictureCamera(*view.GetCamera()), width, height);
}

// An (height, width, 4) memoryview of a bytearray holding the pixels: writable, with the buffer
// protocol, and what numpy.asarray takes without a copy.
py::object PixelView(const hoops::render::Image& image) {
    // The bytearray gets its own copy of the pixels, so the image may be destroyed on return; the
    // memoryview keeps the bytearray alive.
    const py::object bytes = py::reinterpret_steal<py::object>(
        PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(image.rgba.data()),
                                      static_cast<Py_ssize_t>(image.rgba.size())));
    if (!bytes) {
        throw py::error_already_set();
    }
    // The cast demands that height * width * 4 equal the byte count. A picture of 800 by 600 has
    // 1920000 bytes and the shape (600, 800, 4), rows first, so the pixel in row y and column x
    // starts at byte (y * 800 + x) * 4.
    return py::module_::import("builtins")
        .attr("memoryview")(bytes)
        .attr("cast")("B", py::make_tuple(image.height, image.width, 4));
}

py::object PicturePixels(py::handle widthObject, py::handle heightObject) {
    const int width = sizeArgument(widthObject, "width", "lumo.picture");
    const int height = sizeArgument(heightObject, "height", "lumo.picture");
    return PixelView(RenderView(BenchContext::Current().session.GetHoopsView(), width, height));
}

py::bytes PicturePng(py::handle widthObject, py::handle heightObject) {
    const int width = sizeArgument(widthObject, "width", "lumo.view");
    const int height = sizeArgument(heightObject, "height", "lumo.view");
    Lumo::HOOPS::View3DHoops& view = BenchContext::Current().session.GetHoopsView();
    // No level is passed, so the encoder's default applies; lumo.snapshot is the Python call that
    // lets a script choose one.
    return py::bytes(hoops::render::EncodePng(RenderView(view, width, height),
                                              PictureTexts(view, width, height)));
}

// What a picture of the view at that size would say of itself.
py::dict PictureTextsNow(py::handle widthObject, py::handle heightObject) {
    // The size is merely written into the texts; no picture is rendered, but the sizes obey the
    // same range as for a real one.
    const int width = sizeArgument(widthObject, "width", "lumo.testing");
    const int height = sizeArgument(heightObject, "height", "lumo.testing");
    py::dict texts;
    for (const auto& [keyword, text] :
         PictureTexts(BenchContext::Current().session.GetHoopsView(), width, height)) {
        texts[py::str(keyword)] = py::str(text);
    }
    return texts;
}

// (height, width, 4) bytes of any buffer, C-contiguous, as PNG bytes with the texts given.
py::bytes EncodePixels(const py::buffer& pixels, const py::dict& textsObject) {
    const py::buffer_info info = pixels.request();
    // Checked before the shape and strides are indexed below, which need three dimensions.
    if (info.ndim != 3 || info.shape[2] != 4 || info.itemsize != 1) {
        throw py::value_error("a picture must be a (height, width, 4) array of uint8");
    }
    hoops::render::Image image;
    image.height = static_cast<int>(info.shape[0]);
    image.width = static_cast<int>(info.shape[1]);
    image.rgba.resize(static_cast<std::size_t>(info.size));
    const auto* base = static_cast<const std::uint8_t*>(info.ptr);
    std::size_t out = 0;
    // Walks by the buffer's strides and packs the bytes tightly, so a sliced or flipped array is
    // read in its own order, negative strides included. For a plain (600, 800, 4) array the
    // strides are 3200, 4 and 1, and y=1, x=2, c=3 reads byte 3200 + 8 + 3 = 3211.
    for (py::ssize_t y = 0; y < info.shape[0]; ++y) {
        for (py::ssize_t x = 0; x < info.shape[1]; ++x) {
            for (py::ssize_t c = 0; c < 4; ++c) {
                image.rgba[out++] =
                    base[y * info.strides[0] + x * info.strides[1] + c * info.strides[2]];
            }
        }
    }
    hoops::render::PngTexts texts;
    for (const auto& [keyword, text] : textsObject) {
        // Keys and values pass through str(), so a number given as a text is written as its
        // digits.
        texts.emplace_back(py::str(keyword).cast<std::string>(), py::str(text).cast<std::string>());
    }
    try {
        return py::bytes(hoops::render::EncodePng(image, texts));
    } catch (const std::invalid_argument& error) {
        throw py::value_error(error.what());
    }
}

// A PNG file's pixels (as PicturePixels gives them) and its text chunks.
py::tuple ReadPng(py::bytes data) {
    hoops::render::DecodedPng decoded;
    try {
        decoded = hoops::render::DecodePng(data.cast<std::string>());
    } catch (const std::invalid_argument& error) {
        throw py::value_error(error.what());
    }
    py::dict texts;
    for (const auto& [keyword, text] : decoded.texts) {
        // PNG's plain text chunks are Latin-1, while pybind11 would decode a std::string as UTF-8
        // and fail on a lone byte such as 0xE9. Latin-1 maps each byte to a character, so this
        // decoding cannot fail. Should a keyword repeat, the later text replaces the earlier.
        texts[py::bytes(keyword).attr("decode")("latin-1")] =
            py::bytes(text).attr("decode")("latin-1");
    }
    return py::make_tuple(PixelView(decoded.image), texts);
}

} // namespace

// Values are stored once they have passed their checks, and an option given again replaces the
// earlier value. A name that is neither of the first two is treated as --size, so the caller must
// pass none but the three known names.
void ApplyPictureOption(PictureOptions& options, std::string_view name, const std::string& value) {
    if (name == "--snapshot") {
        if (value.empty()) {
            throw UsageError("--snapshot needs a file path, got an empty text");
        }
        options.snapshot = value;
        // Absolute now, so that a script's os.chdir does not move the picture.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(value, error);
        // The error_code form does not throw; if the current directory cannot be found, the path
        // is kept as given.
        options.snapshotPath = error ? value : absolute.string();
        return;
    }
    if (name == "--png-compression") {
        int level = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
        // The whole text must be the number: "6x" stops early and is refused, as are "+6" and "
        // 6", which from_chars does not accept.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            level < hoops::render::kPngFastest || level > hoops::render::kPngSmallest) {
            throw UsageError("--png-compression: expected a level from " +
                             std::to_string(hoops::render::kPngFastest) + " (quickest) to " +
                             std::to_string(hoops::render::kPngSmallest) +
                             " (smallest file), got '" + value + "'");
        }
        options.compression = level;
        return;
    }
    const auto size = parseSize(value);
    if (!size) {
        throw UsageError("--size: expected WIDTHxHEIGHT such as 800x600, got '" + value + "'");
    }
    // Both sides are checked before either is stored, so a refused size leaves the earlier one
    // whole. "0x600" is read as width 0 and height 600, not as a hexadecimal number, and is
    // refused for its width.
    for (int i = 0; i < 2; ++i) {
        const int side = size->sides[i];
        if (side < 1 || side > hoops::render::kMaxImageSide) {
            throw UsageError(std::string("--size '") + value + "': the picture's " +
                             (i == 0 ? "width" : "height") + " must be from 1 to " +
                             std::to_string(hoops::render::kMaxImageSide) + ", not " +
                             size->parts[i]);
        }
    }
    options.width = size->sides[0];
    options.height = size->sides[1];
}

void WriteSnapshot(Lumo::HOOPS::View3DHoops& view, const std::string& path, int width, int height,
                   int compression) {
    // Rendering and encoding are finished before the file is touched, so a failure in either
    // leaves an existing picture as it was.
    const hoops::render::Image image = RenderView(view, width, height);
    hoops::WriteFileReplacing(
        path, hoops::render::EncodePng(image, PictureTexts(view, width, height), compression),
        "picture");
}

int WriteSnapshotAtEnd(const PictureOptions& options, Lumo::HOOPS::View3DHoops& view, int status) {
    if (!options.snapshot) {
        return status;
    }
    try {
        // Uses the path resolved when the option was read, while the message below shows it as it
        // was typed.
        WriteSnapshot(view, options.snapshotPath, options.width, options.height,
                      options.compression.value_or(hoops::render::kPngDefaultCompression));
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumo-script: --snapshot '%s': %s\n", options.snapshot->c_str(),
                     e.what());
    }
    // A script that ended with 3 still gives 3 after a failed picture; a success becomes 1.
    return status == 0 ? 1 : status;
}

// With false, no Python call is made here, so the interpreter need not be running.
void StartPictureWarmUp(bool consoleMayFollow) {
    if (consoleMayFollow) {
        try {
            const py::object stdin = py::module_::import("sys").attr("stdin");
            // sys.stdin can be None, and a replacement object may lack isatty or raise from it;
            // the handler below takes that case. With input from a pipe, readline is not imported.
            if (!stdin.is_none() && stdin.attr("isatty")().cast<bool>()) {
                py::module_::import("readline");
            }
        } catch (py::error_already_set&) {
            // No readline (or no usable stdin): the console goes without line editing anyway.
        }
    }
    // Must stay after the import above, since the warm-up may load the graphics driver on its own
    // thread as soon as it starts.
    hoops::render::StartWarmUp();
}

void StopPictureWarmUp() {
    hoops::render::StopWarmUp();
}

// The signature and help texts are written by hand: the order of parameters must follow the C++
// functions, and "0 (quickest) to 9" must follow kPngFastest and kPngSmallest, which the checks
// use.
void DefinePictureFunctions(py::module_& lumo) {
    DefineFunction(lumo, "snapshot",
                   "(path: str | bytes | os.PathLike, width: int = 800, height: int = 600, *, "
                   "compression: int = 1) -> pathlib.Path",
                   "Renders the HOOPS view's picture segment through the view's camera and "
                   "writes\nit as a PNG file (replaced only once the whole picture is written). "
                   "compression is\nzlib's level, 0 (quickest) to 9 (smallest file). Returns "
                   "the path as a\npathlib.Path.",
                   &Snapshot);
    // The package's lumo.picture, lumo.view and lumo.testing build on these.
    DefineFunction(lumo, "_picture_pixels", "(width: int, height: int) -> memoryview",
                   "The HOOPS view's picture as a (height, width, 4) memoryview of RGBA bytes.",
                   &PicturePixels);
    DefineFunction(lumo, "_picture_png", "(width: int, height: int) -> bytes",
                   "The HOOPS view's picture as PNG bytes, with its text chunks.", &PicturePng);
    DefineFunction(lumo, "_picture_texts", "(width: int, height: int) -> dict[str, str]",
                   "The text chunks a picture of the HOOPS view at that size carries.",
                   &PictureTextsNow);
    DefineFunction(lumo, "_encode_png", "(pixels: object, texts: dict[str, str]) -> bytes",
                   "A (height, width, 4) uint8 buffer as PNG bytes with these text chunks.",
                   &EncodePixels);
    DefineFunction(lumo, "_read_png", "(data: bytes) -> tuple[memoryview, dict[str, str]]",
                   "A PNG file's pixels, as _picture_pixels gives them, and its text chunks.",
                   &ReadPng);
    DefineFunction(lumo, "camera", "() -> dict[str, tuple[float, ...]]",
                   "The HOOPS view's camera: a dict of position, target and up (x, y, z) and "
                   "field\n(width, height of the view at the target, in scene units).",
                   &Camera);
    DefineFunction(lumo, "set_camera",
                   "(*, position: tuple[float, float, float] | None = None, "
                   "target: tuple[float, float, float] | None = None, "
                   "up: tuple[float, float, float] | None = None, "
                   "field: tuple[float, float] | None = None) -> None",
                   "Sets any of the HOOPS view's camera: position=, target=, up= as (x, y, z) "
                   "and\nfield=(width, height). A camera that cannot see is refused and nothing "
                   "changes.",
                   &SetCamera);
}

} // namespace LumoScript
