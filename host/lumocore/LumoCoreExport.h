// Export macro of the lumocore library: a symbol is visible outside the library only when its
// declaration carries LUMOCORE_API (the library is built with hidden visibility).
#pragma once

#if defined(_WIN32)
#if defined(LUMOCORE_BUILD)
#define LUMOCORE_API __declspec(dllexport)
#else
#define LUMOCORE_API __declspec(dllimport)
#endif
#else
#define LUMOCORE_API __attribute__((visibility("default")))
#endif
