#pragma once

namespace pagora {

// Starts the program (key, single instance, managed states, window "main")
// and runs the event loop until the window closes. Answers the exit code.
int run_app(int argc, char** argv);

}  // namespace pagora
