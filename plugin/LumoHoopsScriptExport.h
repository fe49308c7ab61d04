// Export macro of the plug-in library: a symbol is visible outside the library only when its
// declaration carries LUMO_HOOPS_SCRIPT_API (the library is built with hidden visibility, and
// its version script keeps the exported list to the entry points and the command base class).
#pragma once

#if defined(_WIN32)
#if defined(LUMO_HOOPS_SCRIPT_BUILD)
#define LUMO_HOOPS_SCRIPT_API __declspec(dllexport)
#else
#define LUMO_HOOPS_SCRIPT_API __declspec(dllimport)
#endif
#else
#define LUMO_HOOPS_SCRIPT_API __attribute__((visibility("default")))
#endif
