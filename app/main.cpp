/*
 * Starts the program by passing the command line to app::RunProgram.
 */
#include "app/program.h"

int main(int argc, char* argv[]) {
    return app::RunProgram(argc, argv);
}
