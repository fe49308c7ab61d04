// Export macro of the orbcommands library: a symbol is visible outside the library only when its
// declaration carries ORBCOMMANDS_API (the library is built with hidden visibility).
#pragma once

#if defined(_WIN32)
#if defined(ORBCOMMANDS_BUILD)
#define ORBCOMMANDS_API __declspec(dllexport)
#else
#define ORBCOMMANDS_API __declspec(dllimport)
#endif
#else
#define ORBCOMMANDS_API __attribute__((visibility("default")))
#endif
