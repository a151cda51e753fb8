// Program entry. The window comes with the main window's files; until then the program says so.
#include <cstdio>

int main()
{
    std::puts("Norvane v1.5");
    return 0;
}
