// Linked into every GUI test program (fv_add_qt_test): the tests find the program's files through
// FV_* environment variables that ctest sets. Run by hand without one of them, a test would fail
// far from the cause; this check, made before main, names each variable missing and ends the
// program.
#include <cstdio>
#include <cstdlib>

namespace {

bool EnvironmentIsComplete() {
    static constexpr const char *Needed[] = {"FV_TEST_DATA", "FV_EXAMPLES", "FV_PROGRAM_DIR",
                                             "FV_SOURCE_DIR"};
    bool complete = true;
    for (const char *name : Needed) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            std::fprintf(stderr,
                         "%s is not set: run the GUI tests through ctest in the build directory, "
                         "or set the variables as tests/CMakeLists.txt does\n",
                         name);
            complete = false;
        }
    }
    return complete;
}

struct tEnvironmentCheck {
    tEnvironmentCheck() {
        if (!EnvironmentIsComplete())
            std::exit(2);
    }
} const Check;

} // namespace
