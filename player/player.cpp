// Placeholder: replaced by the player's main.
#include <cstdio>
int main() { std::fprintf(stderr, "the music player is not built yet\n"); return 1; }
