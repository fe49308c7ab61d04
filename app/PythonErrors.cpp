#include "PythonErrors.h"

#include <orbcommands/CommandRunner.h>

#include <algorithm>
#include <exception>

namespace py = pybind11;

namespace LumoScript {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of `text` in characters, and the byte offset where character `limit` starts
// (text.size() when it has no more).
std::size_t CountCharacters(const std::string& text, std::size_t limit, std::size_t& cut) {
    std::size_t characters = 0;
    cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i])) {
            continue;
        }
        if (characters == limit) {
            cut = i;
        }
        ++characters;
    }
    return characters;
}

std::string LengthNote(std::size_t characters) {
    return "... (" + std::to_string(characters) + " characters in all)";
}

void AppendUtf8(std::string& out, Py_UCS4 c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendEscaped(std::string& out, Py_UCS4 c) {
    static const char kHex[] = "0123456789abcdef";
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(c >> shift) & 0xF];
        }
    } else {
        AppendUtf8(out, c);
    }
}

} // namespace

std::string ShownValue(const std::string& text) {
    std::size_t cut = 0;
    const std::size_t characters = CountCharacters(text, kShownValueLength, cut);
    if (characters <= kShownValueLength) {
        return text;
    }
    return text.substr(0, cut) + LengthNote(characters);
}

std::string ShownName(py::handle name) {
    if (!PyUnicode_Check(name.ptr())) {
        return ShownValue(py::repr(name).cast<std::string>());
    }
    const Py_ssize_t length = PyUnicode_GetLength(name.ptr());
    const Py_ssize_t shown = std::min<Py_ssize_t>(length, kShownValueLength);
    std::string out = "\"";
    for (Py_ssize_t i = 0; i < shown; ++i) {
        AppendEscaped(out, PyUnicode_ReadChar(name.ptr(), i));
    }
    out += '"';
    if (length > shown) {
        out += LengthNote(static_cast<std::size_t>(length));
    }
    return out;
}

void SetPythonErrorFromCurrentException() noexcept {
    namespace detail = py::detail;
    try {
        if (detail::apply_exception_translators(
                detail::get_local_internals().registered_exception_translators)) {
            return;
        }
        if (detail::apply_exception_translators(
                detail::get_internals().registered_exception_translators)) {
            return;
        }
    } catch (...) {
    }
    PyErr_SetString(PyExc_SystemError, "an exception escaped the exception translators");
}

void RegisterCallErrorTranslator() {
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) {
                std::rethrow_exception(pending);
            }
        } catch (const CommandCallError& error) {
            PyErr_SetString(error.GetReason() == CommandCallError::Reason::OutOfRange
                                ? PyExc_OverflowError
                                : PyExc_TypeError,
                            error.what());
        }
    });
}

} // namespace LumoScript
