// Program entry (run_program.h).
#include "run_program.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
