// Export macro of the orbviz library: a symbol is visible outside the library only when its
// declaration carries ORBVIZ_API (the library is built with hidden visibility).
#pragma once

#if defined(_WIN32)
#if defined(ORBVIZ_BUILD)
#define ORBVIZ_API __declspec(dllexport)
#else
#define ORBVIZ_API __declspec(dllimport)
#endif
#else
#define ORBVIZ_API __attribute__((visibility("default")))
#endif
