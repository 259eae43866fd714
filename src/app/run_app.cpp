#include "app/run_app.h"

#include <cstdio>

namespace pagora {

int run_app(int, char**) {
    std::fputs("Pagora: the shell is not built yet\n", stderr);
    return 0;
}

}  // namespace pagora
