// Libraries that only some formats need (libjpeg), loaded when the first file of such a format
// is written: every start of a host would otherwise pay for loading them and theirs
// (docs/quillon-scan.md).
#pragma once

#include <string>

namespace quillon::host {

class OptionalLibrary {
public:
    // `soname`: the file name the loader looks for, such as libjpeg.so.62.
    explicit OptionalLibrary(const char* soname) : soname_(soname) {}

    // Loads the library once; false with a message naming it when it cannot be.
    bool load(std::string& error);

    // One of its functions, as the type F of the declaration in its header; false with a
    // message when it has none of that name.
    template <class F>
    bool find(F& function, const char* name, std::string& error) {
        void* symbol = address(name, error);
        function = reinterpret_cast<F>(symbol);
        return symbol != nullptr;
    }

private:
    void* address(const char* name, std::string& error);

    const char* soname_;
    void* handle_ = nullptr;
};

// The functions of the library `soname` that `findAll` puts into a Calls (a struct of
// function pointers), found once for the process; nullptr with the reason in `error` when the
// library or one of them is missing.
template <class Calls>
const Calls* libraryCalls(const char* soname, bool (*findAll)(OptionalLibrary&, Calls&, std::string&),
                          std::string& error) {
    static std::string failure;
    static const Calls* const loaded = [&] {
        static OptionalLibrary library(soname);
        static Calls calls;
        return library.load(failure) && findAll(library, calls, failure) ? &calls : nullptr;
    }();
    if (loaded == nullptr) error = failure;
    return loaded;
}

}  // namespace quillon::host

// For a library's list of functions, F(name) F(name) ...: the struct `Calls` with a member for
// each, typed as its header declares it, and `find`, which looks each one up.
// A build that links the library in fills the same struct with QUILLON_LINKED_CALLS.
#define QUILLON_OPTIONAL_MEMBER(name) decltype(&::name) name = nullptr;
#define QUILLON_OPTIONAL_STRUCT(Calls, LIST) \
    struct Calls {                           \
        LIST(QUILLON_OPTIONAL_MEMBER)        \
    };
#define QUILLON_OPTIONAL_FIND(name) library.find(calls.name, #name, error)&&
#define QUILLON_OPTIONAL_CALLS(Calls, find, LIST)                                          \
    QUILLON_OPTIONAL_STRUCT(Calls, LIST)                                                   \
    bool find(quillon::host::OptionalLibrary& library, Calls& calls, std::string& error) { \
        return LIST(QUILLON_OPTIONAL_FIND) true;                                           \
    }
#define QUILLON_LINKED_ADDRESS(name) &::name,
#define QUILLON_LINKED_CALLS(LIST) \
    { LIST(QUILLON_LINKED_ADDRESS) }
