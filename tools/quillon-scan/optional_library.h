// Libraries that only some formats need (libtiff, libjpeg), loaded when the first file of such
// a format is written: every start of the tool would otherwise pay for loading them and
// theirs (libtiff brings six more), 0.7 ms of the 12 a small grey scan takes.
#pragma once

#include <string>

namespace quillon::tool {

class OptionalLibrary {
public:
    // `soname`: the file name the loader looks for, such as libtiff.so.6.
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

}  // namespace quillon::tool
