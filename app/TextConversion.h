// Texts between the platform (wide texts, narrow UTF-8 texts) and Python's str. Wide texts are
// read as UTF-16 where wchar_t has 16 bits and as code points where it has 32, so a script sees
// the same characters on every platform.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace LumoScript {

// A Python str as a wide text: one wchar_t per code point, or UTF-16 with surrogate pairs
// where wchar_t has 16 bits. Lone surrogates are kept as they are; whoever needs valid text
// refuses them.
std::wstring ToWide(pybind11::handle text);

// A wide text as a Python str. A value that names no code point (possible only with a 32-bit
// wchar_t) raises ValueError naming `what` and the position.
pybind11::str FromWide(const std::wstring& text, const std::string& what);

// FromWide for a path that builds no text when it succeeds: the new str, or null with either
// `bad` set to the position of the value that names no code point (no Python error set) or,
// with `bad` negative, a Python error set.
PyObject* WideToStr(const std::wstring& text, std::ptrdiff_t& bad);
// FromWide's message for the value at `bad`.
std::string NoCharacterMessage(const std::wstring& text, std::ptrdiff_t bad,
                               const std::string& what);

// A narrow text of the platform (UTF-8) as a Python str; bytes that are no UTF-8 come through
// as lone surrogates (Python's "surrogateescape"), so nothing is lost.
pybind11::str FromNarrow(const std::string& text);

// A wide text as UTF-8 for the bench's own output; what cannot be encoded shows as U+FFFD.
std::string WideToDisplay(const std::wstring& text);

} // namespace LumoScript
