#include "TextConversion.h"

#include <lumocore/Utf8.h>

#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

[[maybe_unused]] bool IsHighSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
[[maybe_unused]] bool IsLowSurrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// With a 16-bit wchar_t: the code points of UTF-16 text, a surrogate pair as one; a lone
// surrogate stays as it is (a str can hold it).
std::vector<std::uint32_t> Utf16CodePoints(const std::wstring& text) {
    std::vector<std::uint32_t> points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i]));
        if (IsHighSurrogate(c) && i + 1 < text.size()) {
            const auto next = static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (IsLowSurrogate(next)) {
                points.push_back(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        points.push_back(c);
    }
    return points;
}

} // namespace

namespace {

// The characters of one str storage kind, widened one by one (any wchar_t holds UCS-2, and a
// 32-bit one holds every code point).
template <class Char> void AppendChars(std::wstring& wide, const void* data, Py_ssize_t length) {
    const auto* chars = static_cast<const Char*>(data);
    wide.assign(chars, chars + length);
}

} // namespace

std::wstring ToWide(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        throw py::type_error("expected a str");
    }
    PyObject* object = text.ptr();
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(object) != 0) { // a str made by the legacy API
        throw py::error_already_set();
    }
#endif
    const Py_ssize_t length = PyUnicode_GET_LENGTH(object);
    std::wstring wide;
    switch (PyUnicode_KIND(object)) {
    case PyUnicode_1BYTE_KIND:
        AppendChars<Py_UCS1>(wide, PyUnicode_DATA(object), length);
        return wide;
    case PyUnicode_2BYTE_KIND:
        AppendChars<Py_UCS2>(wide, PyUnicode_DATA(object), length);
        return wide;
    default:
        break;
    }
    if constexpr (sizeof(wchar_t) == 4) {
        AppendChars<Py_UCS4>(wide, PyUnicode_DATA(object), length);
        return wide;
    }
    wide.reserve(static_cast<std::size_t>(length));
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ_CHAR(object, i);
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            continue;
        }
        wide += static_cast<wchar_t>(c);
    }
    return wide;
}

namespace {

template <class Char> void CopyNarrowed(const std::wstring& text, void* data) {
    auto* chars = static_cast<Char*>(data);
    for (std::size_t i = 0; i < text.size(); ++i) {
        chars[i] = static_cast<Char>(text[i]);
    }
}

// With a 32-bit wchar_t: one pass ORs the characters together, which tells the narrowest str
// kind that holds them all (the OR has a bit above 0x7F, 0xFF or 0xFFFF exactly when one of
// them has) and whether any may be no code point; a second fills the str. Both passes are
// plain loops the compiler vectorises.
PyObject* CodePointsToStr(const std::wstring& text, std::ptrdiff_t& bad) {
    std::uint32_t bits = 0;
    for (const wchar_t c : text) {
        bits |= static_cast<std::uint32_t>(c);
    }
    if (bits > kMaxCodePoint) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (static_cast<std::uint32_t>(text[i]) > kMaxCodePoint) {
                bad = static_cast<std::ptrdiff_t>(i);
                return nullptr;
            }
        }
        bits = kMaxCodePoint; // only 4-byte characters tell the kind now
    }
    const std::uint32_t widest = bits;
    PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), widest);
    if (result == nullptr) {
        return nullptr;
    }
    switch (PyUnicode_KIND(result)) {
    case PyUnicode_1BYTE_KIND:
        CopyNarrowed<Py_UCS1>(text, PyUnicode_DATA(result));
        break;
    case PyUnicode_2BYTE_KIND:
        CopyNarrowed<Py_UCS2>(text, PyUnicode_DATA(result));
        break;
    default:
        CopyNarrowed<Py_UCS4>(text, PyUnicode_DATA(result));
        break;
    }
    return result;
}

} // namespace

PyObject* WideToStr(const std::wstring& text, std::ptrdiff_t& bad) {
    bad = -1;
    if constexpr (sizeof(wchar_t) == 4) {
        return CodePointsToStr(text, bad);
    }
    const std::vector<std::uint32_t> points = Utf16CodePoints(text);
    return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, points.data(),
                                     static_cast<Py_ssize_t>(points.size()));
}

std::string NoCharacterMessage(const std::wstring& text, std::ptrdiff_t bad,
                               const std::string& what) {
    return what + " holds the value " +
           std::to_string(static_cast<std::uint32_t>(text[static_cast<std::size_t>(bad)])) +
           " at position " + std::to_string(bad) + ", which is no Unicode character";
}

py::str FromWide(const std::wstring& text, const std::string& what) {
    std::ptrdiff_t bad = -1;
    PyObject* result = WideToStr(text, bad);
    if (bad >= 0) {
        throw py::value_error(NoCharacterMessage(text, bad, what));
    }
    if (result == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(result);
}

py::str FromNarrow(const std::string& text) {
    PyObject* result =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (result == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(result);
}

std::string WideToDisplay(const std::wstring& text) {
    return LumoCore::ToUtf8Lossy(text);
}

} // namespace LumoScript
