// Export macro of the hoops library: a symbol is visible outside the library only when its
// declaration carries HOOPS_API (the library is built with hidden visibility).
#pragma once

#if defined(_WIN32)
#if defined(HOOPS_BUILD)
#define HOOPS_API __declspec(dllexport)
#else
#define HOOPS_API __declspec(dllimport)
#endif
#else
#define HOOPS_API __attribute__((visibility("default")))
#endif
