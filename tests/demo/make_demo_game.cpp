// Placeholder: replaced by the demo game-folder generator.
#include <cstdio>
int main() { std::fprintf(stderr, "demo generator not built yet\n"); return 1; }
