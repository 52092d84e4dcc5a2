// Placeholder: replaced by the viewer's main.
#include <cstdio>
int main() { std::puts("see the top of viewer / README for options"); return 0; }
