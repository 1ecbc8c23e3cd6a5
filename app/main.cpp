#include <cstdio>
int main() { std::puts("vorlen: app loop not wired yet"); return 1; }
