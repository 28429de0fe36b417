// The message of an exception that nothing caught, for the statically linked
// Windows installer. The C++ runtime's own handler names the exception's type
// through its demangler, which alone is some 45 KiB of the bare installer;
// this one writes what the exception says and ends the program as the
// runtime's does. Defining the handler here keeps the runtime's (and its
// demangler) out of the link.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool entered = false;
  if (!entered) {
    entered = true;
    if (std::exception_ptr thrown = std::current_exception()) {
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "tovik-setup: ended by an exception nothing caught: %s\n", e.what());
      } catch (...) {
        std::fputs("tovik-setup: ended by an exception nothing caught\n", stderr);
      }
    } else {
      std::fputs("tovik-setup: ended without an exception (std::terminate)\n", stderr);
    }
  }
  std::abort();
}

}  // namespace __gnu_cxx
