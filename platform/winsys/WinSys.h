// What the Windows units share about the system: its messages and its full path names, with
// text in UTF-8 at the edges (textforms' conversion) and UTF-16 in the system's wide calls.
#pragma once

#include <textforms/Unicode.h>

#include <windows.h>

#include <string>

namespace winsys {

// The system's text for an error code in UTF-8, without the line break and the full stop it
// ends with; "system error <code>" where the system has no text for it.
inline std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, length);
    }
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(code);
    }
    return textforms::Utf8FromWideLossy(text);
}

// The full path the system makes of a name (GetFullPathNameW): a relative name is read from
// the working folder, "D:name" from the current folder of drive D, "\name" from the root of the
// working folder's drive; a path already absolute stays as it is (\\?\ ones unchanged, \\.\ ones
// normalised). Empty, with error set, where the system cannot make one.
inline std::wstring FullPathName(const std::wstring& name, DWORD& error) {
    error = 0;
    std::wstring full(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length =
            ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            error = ::GetLastError();
            return {};
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // the size needed, its terminating null included
    }
    error = ERROR_FILENAME_EXCED_RANGE; // the working folder changed between the calls
    return {};
}

} // namespace winsys
