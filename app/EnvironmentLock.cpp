// The process's environment functions, defined by lumo-script itself so that every library it
// loads (the interpreter, the graphics driver and its compiler, the plug-ins) resolves to them:
// each forwards to the C library's own under one reader/writer lock. glibc's getenv takes no
// lock, and its setenv, putenv, unsetenv and clearenv may replace the array of variables and free
// the old one, so a read on one thread (the driver starting on the renderer's warm-up thread)
// while another writes (a script's os.environ[...] = ...) could read freed memory. Readers share
// the lock, writers hold it alone. A value getenv gave stays valid after the lock is released:
// glibc never frees the strings setenv made, and putenv's belong to its caller.
//
// What this does not cover: the C library's own internal reads (tzset's TZ, setlocale's LC_*),
// which do not go through the dynamic symbol, and code that walks `environ` itself.
//
// Also here: a variable given to the calling thread only (lumo_set_thread_variable), which getenv
// answers on that thread without the environment changing, for what a library must read while
// another thread may be starting a child process.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/auxv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using GetEnv = char* (*)(const char*);
using SetEnv = int (*)(const char*, const char*, int);
using UnsetEnv = int (*)(const char*);
using PutEnv = int (*)(char*);
using ClearEnv = int (*)();

// Looked up at first use, not in a constructor: libraries call getenv from their own constructors,
// which run before this program's. Two threads looking up at once find the same function.
template <typename Function> Function libcFunction(std::atomic<Function>& kept, const char* name) {
    Function found = kept.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        if (found == nullptr) {
            std::abort(); // no C library behind this program: nothing can go on
        }
        kept.store(found, std::memory_order_release);
    }
    return found;
}

std::atomic<GetEnv> g_getenv{nullptr};
std::atomic<GetEnv> g_secureGetenv{nullptr};
std::atomic<SetEnv> g_setenv{nullptr};
std::atomic<UnsetEnv> g_unsetenv{nullptr};
std::atomic<PutEnv> g_putenv{nullptr};
std::atomic<ClearEnv> g_clearenv{nullptr};

pthread_rwlock_t g_lock = PTHREAD_RWLOCK_INITIALIZER;

// The thread's own variable, if it has one (name and value owned by the caller).
thread_local const char* t_variableName = nullptr;
thread_local const char* t_variableValue = nullptr;

// Held while a function runs. A thread that already holds the lock to write (a signal handler
// reading the environment in the middle of a setenv) gets EDEADLK and reads without it, as the
// C library alone would.
class Held {
public:
    explicit Held(bool writing)
        : m_held((writing ? pthread_rwlock_wrlock(&g_lock) : pthread_rwlock_rdlock(&g_lock)) == 0) {
    }
    ~Held() {
        if (m_held) {
            pthread_rwlock_unlock(&g_lock);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    bool m_held;
};

const char* threadVariable(const char* name) {
    const char* own = t_variableName;
    return own != nullptr && std::strcmp(own, name) == 0 ? t_variableValue : nullptr;
}

// A fork copies only the thread that forks: the child must not inherit the lock held by a thread
// it does not have, nor an array half written. The fork waits until no one reads or writes.
void lockBeforeFork() {
    pthread_rwlock_wrlock(&g_lock);
}
void unlockInParent() {
    pthread_rwlock_unlock(&g_lock);
}
void freshInChild() {
    // The writer recorded is the parent's thread, whose id the child's no longer has: the lock
    // is made anew rather than unlocked.
    const pthread_rwlock_t fresh = PTHREAD_RWLOCK_INITIALIZER;
    std::memcpy(static_cast<void*>(&g_lock), &fresh, sizeof fresh);
}

// Registered before main, so before the renderer's own fork handlers: those that run before a
// fork run in the reverse order of registration, and the renderer's (which end the graphics
// context, reading the environment) must run before this one takes the lock.
[[gnu::constructor]] void registerForkHandlers() {
    pthread_atfork(lockBeforeFork, unlockInParent, freshInChild);
}

} // namespace

// Seen by the libraries: the program is built with hidden visibility.
#define LUMO_EXPORTED __attribute__((visibility("default")))

extern "C" {

LUMO_EXPORTED char* getenv(const char* name) {
    if (const char* own = threadVariable(name)) {
        return const_cast<char*>(own);
    }
    const GetEnv real = libcFunction(g_getenv, "getenv");
    const Held held(false);
    return real(name);
}

LUMO_EXPORTED char* secure_getenv(const char* name) {
    if (const char* own = threadVariable(name); own != nullptr && getauxval(AT_SECURE) == 0) {
        return const_cast<char*>(own);
    }
    const GetEnv real = libcFunction(g_secureGetenv, "secure_getenv");
    const Held held(false);
    return real(name);
}

LUMO_EXPORTED int setenv(const char* name, const char* value, int overwrite) {
    const SetEnv real = libcFunction(g_setenv, "setenv");
    const Held held(true);
    return real(name, value, overwrite);
}

LUMO_EXPORTED int unsetenv(const char* name) {
    const UnsetEnv real = libcFunction(g_unsetenv, "unsetenv");
    const Held held(true);
    return real(name);
}

LUMO_EXPORTED int putenv(char* text) {
    const PutEnv real = libcFunction(g_putenv, "putenv");
    const Held held(true);
    return real(text);
}

LUMO_EXPORTED int clearenv() {
    const ClearEnv real = libcFunction(g_clearenv, "clearenv");
    const Held held(true);
    return real();
}

LUMO_EXPORTED void lumo_set_thread_variable(const char* name, const char* value);

// Gives the calling thread `name` with `value` as its own (getenv answers it there, before the
// environment), or takes it away (null name). One variable a thread; both strings must outlive
// the setting. Found by the renderer through dlsym, as a sign that the environment is locked.
LUMO_EXPORTED void lumo_set_thread_variable(const char* name, const char* value) {
    t_variableName = name;
    t_variableValue = value;
}
}
