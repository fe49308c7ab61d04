#include "TextConversion.h"

#include <lumocore/Utf8.h>

#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::uint32_t kReplacement = 0xFFFD;

[[maybe_unused]] bool IsHighSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
[[maybe_unused]] bool IsLowSurrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code points of a wide text. `bad` receives the position of the first value that is no
// code point (only possible with a 32-bit wchar_t), or stays negative.
std::vector<std::uint32_t> CodePoints(const std::wstring& text, std::ptrdiff_t& bad) {
    std::vector<std::uint32_t> points;
    points.reserve(text.size());
    bad = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if constexpr (sizeof(wchar_t) == 2) {
            const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i]));
            if (IsHighSurrogate(c) && i + 1 < text.size()) {
                const auto next =
                    static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i + 1]));
                if (IsLowSurrogate(next)) {
                    points.push_back(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                    ++i;
                    continue;
                }
            }
            points.push_back(c);
        } else {
            const auto c = static_cast<std::uint32_t>(text[i]);
            if (c > kMaxCodePoint) {
                if (bad < 0) {
                    bad = static_cast<std::ptrdiff_t>(i);
                }
                points.push_back(kReplacement);
            } else {
                points.push_back(c);
            }
        }
    }
    return points;
}

} // namespace

std::wstring ToWide(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        throw py::type_error("expected a str");
    }
    const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
    if (length < 0) {
        throw py::error_already_set();
    }
    std::wstring wide;
    wide.reserve(static_cast<std::size_t>(length));
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_ReadChar(text.ptr(), i);
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0x10000) {
                wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                continue;
            }
        }
        wide += static_cast<wchar_t>(c);
    }
    return wide;
}

py::str FromWide(const std::wstring& text, const std::string& what) {
    std::ptrdiff_t bad = -1;
    const std::vector<std::uint32_t> points = CodePoints(text, bad);
    if (bad >= 0) {
        throw py::value_error(
            what + " holds the value " +
            std::to_string(static_cast<std::uint32_t>(text[static_cast<std::size_t>(bad)])) +
            " at position " + std::to_string(bad) + ", which is no Unicode character");
    }
    PyObject* result = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, points.data(),
                                                 static_cast<Py_ssize_t>(points.size()));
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
