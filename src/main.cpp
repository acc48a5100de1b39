// The desktop client's process entry. It takes no options and reads no
// environment of its own: everything happens in the shell's run routine.
#include "shell/run.hpp"

int main() { return quorvex::shell::run(); }
