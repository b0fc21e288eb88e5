// The C++ face with nothing before it: it brings every header it needs and builds as C++17
// under the strictest warnings.
#include <quennet/reader.hpp>
